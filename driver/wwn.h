// World Wide Names and Fibre Channel LUNs as text: 16 hexadecimal digits,
// upper 32 bits first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace driver {

struct Wwn {
    uint32_t high = 0;
    uint32_t low = 0;
    bool operator==(const Wwn&) const = default;
    uint64_t Value() const { return uint64_t(high) << 32 | low; }
};

// Reads two hexadecimal numbers of at most 8 digits each, upper half first,
// without regard to case (as "%8x%8x" does). Returns how many were read (0-2);
// halves not read are 0.
inline int ParseWwn(std::string_view text, Wwn& out) {
    out = {};
    size_t pos = 0;
    uint32_t* halves[2] = {&out.high, &out.low};
    int read = 0;
    for (uint32_t* half : halves) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        int digits = 0;
        uint32_t value = 0;
        while (pos < text.size() && digits < 8) {
            const char c = text[pos];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            value = value << 4 | uint32_t(d);
            ++digits;
            ++pos;
        }
        if (digits == 0) break;
        *half = value;
        ++read;
    }
    return read;
}

inline Wwn ParseWwn(std::string_view text) {
    Wwn wwn;
    ParseWwn(text, wwn);
    return wwn;
}

// "%08X%08X"
inline std::string FormatWwn(Wwn wwn) {
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", wwn.high, wwn.low);
    return text;
}

// "%08x%08x"
inline std::string FormatWwnLower(Wwn wwn) {
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", wwn.high, wwn.low);
    return text;
}

}  // namespace driver
