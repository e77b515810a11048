#include "driver/wwn.h"

#include <cstdio>

namespace driver {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One number of at most 8 hexadecimal digits, after optional white space.
std::optional<uint32_t> ReadHalf(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    uint32_t value = 0;
    int digits = 0;
    while (digits < 8 && pos < text.size()) {
        int d = HexDigit(text[pos]);
        if (d < 0) break;
        value = (value << 4) | static_cast<uint32_t>(d);
        ++pos;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

}  // namespace

std::string FormatWwn(uint32_t high, uint32_t low) {
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", high, low);
    return text;
}

std::optional<Wwn> ParseWwn(std::string_view text) {
    size_t pos = 0;
    auto high = ReadHalf(text, pos);
    if (!high) return std::nullopt;
    auto low = ReadHalf(text, pos);
    if (!low) return std::nullopt;
    return Wwn{*high, *low};
}

}  // namespace driver
