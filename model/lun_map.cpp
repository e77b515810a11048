/*
 * Converts LUN maps between stored bytes and entries, field by field at fixed offsets, so the
 * format does not depend on the host's byte order or struct layout.
 */
#include "model/lun_map.h"

#include <cstring>

#include "platform/bytes/byte_order.h"
std::vector<LunMapEntry> DecodeLunMap(std::span<const std::byte> bytes) {
    // Integer division drops a partial tail: 30 bytes give 2 entries and the last 6 are not read.
    std::vector<LunMapEntry> entries(bytes.size() / kLunMapEntrySize);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::byte* p = bytes.data() + i * kLunMapEntrySize;
        entries[i].lunLow = byte_order::LoadLe32(p);
        entries[i].lunHigh = byte_order::LoadLe32(p + 4);
        entries[i].ntLun = uint8_t(p[8]);
        entries[i].flags = uint8_t(p[9]);
        entries[i].padding = byte_order::LoadLe16(p + 10);
    }
    return entries;
}

std::vector<std::byte> EncodeLunMap(std::span<const LunMapEntry> entries) {
    std::vector<std::byte> bytes(entries.size() * kLunMapEntrySize);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::byte* p = bytes.data() + i * kLunMapEntrySize;
        byte_order::StoreLe32(p, entries[i].lunLow);
        byte_order::StoreLe32(p + 4, entries[i].lunHigh);
        p[8] = std::byte(entries[i].ntLun);
        p[9] = std::byte(entries[i].flags);
        // Padding is carried both ways, so whole entries come back byte for byte.
        byte_order::StoreLe16(p + 10, entries[i].padding);
    }
    return bytes;
}

bool IsDisabledMarker(std::span<const LunMapEntry> entries) {
    // The flag counts in a lone entry; a longer map holding it is not disabled.
    return entries.size() == 1 && (entries[0].flags & kLunDisabledMarker) != 0;
}

LunMapEntry DisabledMarker() {
    return LunMapEntry{0, 0, 0, kLunDisabledMarker, 0};
}
