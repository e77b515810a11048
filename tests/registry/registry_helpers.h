// Small readers for registry tests: what a key holds, as plain values.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace regtest {

// Copies exactly size bytes, zeros included, so the caller may count embedded zeros and the
// literal's terminator.
inline std::vector<std::byte> Bytes(const char* text, size_t size) {
    auto* first = reinterpret_cast<const std::byte*>(text);
    return std::vector<std::byte>(first, first + size);
}
// A literal passed here ends at its first zero, which is left out.
inline std::vector<std::byte> Bytes(std::string_view text) {
    return Bytes(text.data(), text.size());
}

// Status takes part in the comparison and defaults to kSuccess, so expecting {type, data} also
// demands that the read worked.
struct Stored {
    uint32_t type = 0;
    std::vector<std::byte> data;
    reg::Status status = reg::kSuccess;
    bool operator==(const Stored&) const = default;
};

// Lets GoogleTest print a mismatch as decimal bytes.
inline std::ostream& operator<<(std::ostream& out, const Stored& value) {
    out << "{status " << value.status << ", type " << value.type << ", data";
    for (std::byte b : value.data) out << ' ' << std::to_integer<int>(b);
    return out << '}';
}

// Asks for the size with an empty buffer, then reads into one of that size. A failed first call
// returns its status with no data.
inline Stored Read(const reg::Key& key, std::string_view name) {
    Stored value;
    uint32_t length = 0;
    value.status = reg::QueryValue(key, name, &value.type, {}, &length);
    if (value.status) return value;
    value.data.resize(length);
    value.status = reg::QueryValue(key, name, &value.type, value.data, &length);
    return value;
}

// Any failure ends the loop, so an unusable key also yields an empty list. The buffer size counts
// the terminating zero.
inline std::vector<std::string> EnumKeys(const reg::Key& key) {
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; reg::EnumKey(key, i, 256, name) == reg::kSuccess; ++i)
        names.push_back(name);
    return names;
}

inline std::vector<std::string> EnumValues(const reg::Key& key) {
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; reg::EnumValue(key, i, 16384, name, nullptr) == reg::kSuccess; ++i)
        names.push_back(name);
    return names;
}

}  // namespace regtest
