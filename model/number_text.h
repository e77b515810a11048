// Numbers as a person types them: decimal, or hexadecimal after "0x". No
// sign, no spaces, no other base: a leading zero is decimal ("010" is ten).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The whole text as such a number; none when it is not one or exceeds 64 bits.
std::optional<uint64_t> ParseNumberText(std::string_view text);

// Seconds: such a number, or decimal digits with a fraction ("0.5"). Never
// negative, never "nan" or "inf"; none when the text is not one.
std::optional<double> ParseSecondsText(std::string_view text);
