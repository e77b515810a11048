/*
 * Reads adapter memory and formats it as hex lines, and parses the hex numbers that users type. A
 * read is bounded, rounded up to whole words and done into a zeroed buffer, which is then split
 * into lines that each start with their address. Of the two parsers, the strict one checks the
 * whole text and then leaves the conversion to the lenient one.
 */
#include "driver/memory_lines.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "driver/memory_regions.h"

namespace driver {

namespace {

// Room kept after the words, as the program has always kept.
constexpr uint64_t kReadSlack = 16;

}  // namespace

std::vector<std::string> MemoryLines(uint32_t offset, int words,
                                     std::span<const std::byte> buffer) {
    std::vector<std::string> lines;
    // Bounded by the buffer as well as the request: 10 words asked of a 12-byte buffer give 3, and
    // a negative count gives none.
    size_t count = std::min<size_t>(words > 0 ? static_cast<size_t>(words) : 0, buffer.size() / 4);
    lines.reserve((count + kWordsPerLine - 1) / kWordsPerLine);
    std::string line;
    uint32_t address = offset;
    for (size_t i = 0; i < count; ++i, address += 4) {
        char part[16];
        if (i % kWordsPerLine == 0) {
            std::snprintf(part, sizeof part, "%08X:", address);
            line = part;
        }
        uint32_t word;
        // Copied rather than cast, since the bytes need not be aligned; the word prints in the
        // host's byte order.
        std::memcpy(&word, &buffer[i * 4], sizeof word);
        std::snprintf(part, sizeof part, " %08X", word);
        line += part;
        // The second condition flushes a last line that is not full.
        if (i % kWordsPerLine == kWordsPerLine - 1 || i + 1 == count) lines.push_back(line);
    }
    return lines;
}

std::optional<uint32_t> ParseHexField(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    auto digit = [&](size_t at) -> int {
        if (at >= text.size()) return -1;
        char c = text[at];
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // The prefix is skipped only if a hex digit follows; otherwise "0xg" parses as its leading 0.
    if (digit(pos) == 0 && pos + 1 < text.size() &&
        (text[pos + 1] == 'x' || text[pos + 1] == 'X') && digit(pos + 2) >= 0)
        pos += 2;
    if (digit(pos) < 0) return std::nullopt;
    uint64_t value = 0;
    for (int d; (d = digit(pos)) >= 0; ++pos) {
        value = (value << 4) | static_cast<uint64_t>(d);
        // Checked after each digit, so the 64-bit value cannot overflow however long the text:
        // "100000000" is refused at its ninth digit. Text after the digits is ignored.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<uint32_t> ParseHexArgument(std::string_view text) {
    // A bare "0x" keeps its prefix and is then refused for the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return ParseHexField(text);
}

std::optional<std::vector<std::string>> ReadMemoryLines(AdapterDevice& device, uint32_t offset,
                                                        uint32_t count) {
    // Checked before the allocation, so a huge count costs nothing.
    if (count > LargestRegionBytes()) return std::nullopt;
    // Rounds up to whole words: 5 bytes become 8, read as 2 words. Widening first keeps the
    // addition from wrapping.
    uint64_t bytes = (uint64_t{count} + 3) / 4 * 4;
    int words = static_cast<int>(bytes / 4);

    size_t size = static_cast<size_t>(bytes);
    std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[size + kReadSlack]);
    if (!buffer) return std::nullopt;
    std::memset(buffer.get(), 0, size);

    std::span<std::byte> read(buffer.get(), size);
    if (device.ReadMemory(offset, words, read) != 0) return std::nullopt;
    return MemoryLines(offset, words, read);
}

}  // namespace driver
