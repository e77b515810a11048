// World Wide Names as the program writes and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace driver {

struct Wwn {
    uint32_t high = 0;
    uint32_t low = 0;

    uint64_t Key() const { return (uint64_t{high} << 32) | low; }
    friend bool operator==(const Wwn&, const Wwn&) = default;
};

// "%08X%08X": 16 upper-case hexadecimal digits, upper half first.
std::string FormatWwn(uint32_t high, uint32_t low);
inline std::string FormatWwn(Wwn wwn) {
    return FormatWwn(wwn.high, wwn.low);
}

// "%08x%08x": the same in lower case (how LUN map value names are written).
std::string FormatWwnLower(Wwn wwn);

// Reads two hexadecimal numbers of at most 8 digits each, upper half first,
// in either case; white space before each number is skipped (as "%8x%8x"
// reads it). Nothing when either number is missing.
std::optional<Wwn> ParseWwn(std::string_view text);

// Exactly 16 hexadecimal digits, in either case, as the windows write a WWPN;
// nothing for any other text.
std::optional<Wwn> ParseWwpn(std::string_view text);

}  // namespace driver
