// Fixed-size integers in byte buffers: little-endian for the driver's records,
// the daemon's frames and registry values, big-endian for SCSI data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace byte_order {

inline uint16_t LoadLe16(const std::byte* p) {
    return uint16_t(std::to_integer<uint16_t>(p[0]) | std::to_integer<uint16_t>(p[1]) << 8);
}

inline uint32_t LoadLe32(const std::byte* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<uint32_t>(p[i]);
    return v;
}

inline void StoreLe16(std::byte* p, uint16_t v) {
    p[0] = std::byte(v & 0xFF);
    p[1] = std::byte(v >> 8);
}

inline void StoreLe32(std::byte* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::byte((v >> (8 * i)) & 0xFF);
}

// The first `n` (at most 4) bytes as one big-endian number.
inline uint32_t LoadBe(const std::byte* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | std::to_integer<uint32_t>(p[i]);
    return v;
}

inline uint32_t LoadBe32(const std::byte* p) { return LoadBe(p, 4); }

inline void StoreBe32(std::byte* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::byte((v >> (24 - 8 * i)) & 0xFF);
}

inline void StoreBe64(std::byte* p, uint64_t v) {
    StoreBe32(p, uint32_t(v >> 32));
    StoreBe32(p + 4, uint32_t(v));
}

}  // namespace byte_order
