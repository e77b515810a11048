// Adapter memory shown as lines of hexadecimal words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/adapter_device.h"

namespace driver {

inline constexpr int kWordsPerLine = 4;

// "%08X:" of each line's first address, then " %08X" per word, four words a
// line. `words` are the 32-bit words of `buffer` in host order; words beyond
// the buffer are not shown.
std::vector<std::string> MemoryLines(uint32_t offset, int words, std::span<const std::byte> buffer);

// A hexadecimal number as typed into the offset or count field: white space,
// an optional 0x, hexadecimal digits. Nothing when no digit follows or the
// number does not fit 32 bits.
std::optional<uint32_t> ParseHexField(std::string_view text);

// A hexadecimal number as typed on a command line: an optional 0x and the
// digits, nothing else; nothing when it does not fit 32 bits.
std::optional<uint32_t> ParseHexArgument(std::string_view text);

// Reads `count` bytes (rounded up to whole words) from `offset` and returns the
// lines to show; nothing when `count` is beyond LargestRegionBytes(), no
// buffer can be had or the read fails.
std::optional<std::vector<std::string>> ReadMemoryLines(AdapterDevice& device, uint32_t offset,
                                                        uint32_t count);

}  // namespace driver
