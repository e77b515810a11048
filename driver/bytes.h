// Byte-order helpers for the driver's records (little-endian) and SCSI data (big-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace driver {

inline void StoreLe16(std::byte* p, uint16_t v) {
    p[0] = std::byte(v & 0xFF);
    p[1] = std::byte(v >> 8);
}

inline void StoreLe32(std::byte* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::byte((v >> (8 * i)) & 0xFF);
}

inline uint32_t LoadLe32(const std::byte* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<uint32_t>(p[i]);
    return v;
}

inline uint32_t LoadBe32(const std::byte* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | std::to_integer<uint32_t>(p[i]);
    return v;
}

// The text in a driver's reply: up to its first NUL, never past the bytes given.
inline std::string BoundedText(std::span<const std::byte> bytes) {
    std::string text;
    for (std::byte b : bytes) {
        if (b == std::byte{0}) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

}  // namespace driver
