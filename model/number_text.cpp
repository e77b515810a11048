/*
 * Parses typed numbers strictly: the characters are checked first, then from_chars converts them
 * and must use up the whole text. ParseSecondsText leaves text without a point to ParseNumberText,
 * so "0x10" is 16 seconds.
 */
#include "model/number_text.h"

#include <charconv>

namespace {

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::optional<uint64_t> ParseNumberText(std::string_view text) {
    int base = 10;
    // A bare "0x" is too short to count as a prefix, so it is read as decimal and refused at the
    // x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars takes no sign for an unsigned number, but checks nothing else.
    for (char c : text) {
        const bool digit = (c >= '0' && c <= '9') ||
                           (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return std::nullopt;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Catches empty text and overflow: 18446744073709551615 is accepted, one more is not.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> ParseSecondsText(std::string_view text) {
    const size_t point = text.find('.');
    if (point == std::string_view::npos) {
        const auto whole = ParseNumberText(text);
        if (!whole) return std::nullopt;
        return static_cast<double>(*whole);
    }
    // Both sides need digits, so ".5", "5." and "1.2.3" are refused, as are signs, exponents and a
    // hexadecimal fraction.
    if (!AllDigits(text.substr(0, point)) || !AllDigits(text.substr(point + 1)))
        return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}
