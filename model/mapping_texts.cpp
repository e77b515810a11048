/*
 * Builds the list texts and parses them back with a cursor that the small helpers move forward.
 * The parsers check digits and lengths before converting, so the conversions cannot throw or
 * overflow. Each reports refused text as an empty optional.
 */
#include "model/mapping_texts.h"

#include <cstdio>
#include <string>

#include "model/mapping_store.h"

namespace {

constexpr size_t kWwnDigits = 16;
constexpr size_t kAddressTextLimit = 19;
constexpr size_t kAddressDigits = 6;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void SkipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

// Decimal digits at pos, at most `limit` of them; nothing when there are none
// or more than the limit.
std::optional<int> ReadDecimal(std::string_view text, size_t& pos, size_t limit) {
    int value = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // With a limit of 3, "1234" is refused at its fourth digit rather than read as 123. The
        // limit also keeps value far from overflow.
        if (++digits > limit) return std::nullopt;
        value = value * 10 + (text[pos++] - '0');
    }
    if (digits == 0) return std::nullopt;
    return value;
}

}  // namespace

std::string PollEntryText(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", address);
    return text;
}

std::optional<uint32_t> ParsePollAddress(std::string_view typed) {
    // The cut cannot make a long text acceptable, since 19 characters are still more than the six
    // allowed.
    std::string text(typed.substr(0, kAddressTextLimit));
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The range reaches past the letters, which is harmless to the result: "{" becomes "[" and
        // is refused below.
        if (byte >= 0x61 && byte <= 0x7F) c = char(byte - 0x20);
    }
    if (text.empty() || text.size() > kAddressDigits ||
        text.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    return uint32_t(std::stoul(text, nullptr, 16));
}

std::optional<uint32_t> ParsePollEntry(std::string_view text) {
    size_t pos = 0;
    SkipBlanks(text, pos);
    const size_t first = pos;
    while (pos < text.size() && IsHex(text[pos])) ++pos;
    const std::string_view digits = text.substr(first, pos - first);
    SkipBlanks(text, pos);
    // Eight digits fill 32 bits exactly. Anything left after the trailing blanks refuses the whole
    // text.
    if (digits.empty() || digits.size() > 8 || pos != text.size()) return std::nullopt;
    return uint32_t(std::stoul(std::string(digits), nullptr, 16));
}

// The space is added even when presence is empty, so such an entry ends in a blank.
std::string TargetEntryText(std::string_view wwn, int scsiId, std::string_view presence) {
    std::string text(wwn);
    text += "\t\t";
    text += std::to_string(scsiId);
    text += ' ';
    text += presence;
    return text;
}

std::optional<TargetEntry> ParseTargetEntry(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    TargetEntry entry;
    entry.wwnText = std::string(text.substr(0, pos));
    if (entry.wwnText.size() != kWwnDigits) return std::nullopt;
    for (char c : entry.wwnText) {
        if (!IsHex(c)) return std::nullopt;
    }
    // Dereferenced without a test because the text is known by now to be 16 hexadecimal digits.
    entry.wwn = *driver::ParseWwn(entry.wwnText);
    SkipBlanks(text, pos);
    const auto id = ReadDecimal(text, pos, 3);
    // Three digits allow up to 999, so the range needs its own check: 127 passes and 128 does not.
    if (!id || *id >= kMaxScsiIds) return std::nullopt;
    entry.scsiId = *id;
    return entry;
}

std::string ScsiIdEntryText(int scsiId) {
    char text[16];
    // Blanks sort before digits, so "  9" comes before " 10".
    std::snprintf(text, sizeof text, "%3d", scsiId);
    return text;
}

std::optional<int> ParseScsiIdEntry(std::string_view text) {
    size_t pos = 0;
    SkipBlanks(text, pos);
    const auto id = ReadDecimal(text, pos, 3);
    // Only the form is checked, so 200 is returned here; MappingStore::Bind is what refuses an ID
    // above 127.
    if (!id || pos != text.size()) return std::nullopt;
    return id;
}
