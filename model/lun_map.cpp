#include "model/lun_map.h"

#include <cstring>

namespace {

uint32_t Le32(const std::byte* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(std::byte* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::byte((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<LunMapEntry> DecodeLunMap(std::span<const std::byte> bytes) {
    std::vector<LunMapEntry> entries(bytes.size() / kLunMapEntrySize);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::byte* p = bytes.data() + i * kLunMapEntrySize;
        entries[i].lunLow = Le32(p);
        entries[i].lunHigh = Le32(p + 4);
        entries[i].ntLun = uint8_t(p[8]);
        entries[i].flags = uint8_t(p[9]);
        entries[i].padding = uint16_t(uint16_t(p[10]) | uint16_t(p[11]) << 8);
    }
    return entries;
}

std::vector<std::byte> EncodeLunMap(std::span<const LunMapEntry> entries) {
    std::vector<std::byte> bytes(entries.size() * kLunMapEntrySize);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::byte* p = bytes.data() + i * kLunMapEntrySize;
        PutLe32(p, entries[i].lunLow);
        PutLe32(p + 4, entries[i].lunHigh);
        p[8] = std::byte(entries[i].ntLun);
        p[9] = std::byte(entries[i].flags);
        p[10] = std::byte(entries[i].padding & 0xFF);
        p[11] = std::byte(entries[i].padding >> 8);
    }
    return bytes;
}

bool IsDisabledMarker(std::span<const LunMapEntry> entries) {
    return entries.size() == 1 && (entries[0].flags & kLunDisabledMarker) != 0;
}

LunMapEntry DisabledMarker() {
    return LunMapEntry{0, 0, 0, kLunDisabledMarker, 0};
}
