// Little- and big-endian fields in byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sim {

// Stores and loads integers byte by byte with shifts, so the result does not depend on the host's
// byte order or the pointer's alignment. No length is checked: the caller provides enough bytes.
inline void PutLe32(std::byte* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::byte(v >> (8 * i));
}
inline uint32_t GetLe32(const std::byte* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<uint32_t>(p[i]);
    return v;
}
inline void PutBe32(std::byte* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::byte(v >> (24 - 8 * i));
}
// Takes fields of 1 to 4 bytes; with a larger n the leading bytes are shifted out.
inline uint32_t GetBe(const std::byte* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | std::to_integer<uint32_t>(p[i]);
    return v;
}
inline void PutBe64(std::byte* p, uint64_t v) {
    PutBe32(p, uint32_t(v >> 32));
    PutBe32(p + 4, uint32_t(v));
}

// memcpy that accepts empty (possibly null) buffers.
inline void CopyBytes(void* to, const void* from, size_t n) {
    if (n) std::memcpy(to, from, n);
}

}  // namespace sim
