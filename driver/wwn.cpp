/*
 * Converts World Wide Names between two 32-bit halves and hexadecimal text. Both parsers end in
 * ReadHalf, called twice on one shared position. ParseWwpn first insists on exactly 16 digits,
 * while ParseWwn allows white space and shorter halves and ignores whatever follows the second
 * one.
 */
#include "driver/wwn.h"

#include <array>
#include <cstdio>

namespace driver {

namespace {

// Value of each hexadecimal digit character, -1 for any other byte.
constexpr auto kHexDigits = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<int8_t>(c - 'A' + 10);
    return table;
}();

int HexDigit(char c) {
    // Where char is signed, a byte above 0x7F would index before the table without this cast.
    return kHexDigits[static_cast<unsigned char>(c)];
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One number of at most 8 hexadecimal digits, after optional white space.
std::optional<uint32_t> ReadHalf(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    uint32_t value = 0;
    int digits = 0;
    // Stopping after eight digits splits an unbroken run of 16 into its halves and keeps the value
    // within 32 bits. "12 34" gives 0x12 and 0x34, because the space ends the first half early.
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

std::optional<Wwn> ParseWwpn(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    for (char c : text)
        if (HexDigit(c) < 0) return std::nullopt;
    return ParseWwn(text);
}

std::optional<Wwn> ParseWwn(std::string_view text) {
    size_t pos = 0;
    auto high = ReadHalf(text, pos);
    if (!high) return std::nullopt;
    auto low = ReadHalf(text, pos);
    if (!low) return std::nullopt;
    return Wwn{*high, *low};
}

std::string FormatWwnLower(Wwn wwn) {
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", wwn.high, wwn.low);
    return text;
}

}  // namespace driver
