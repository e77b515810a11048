/*
 * Converts whole .reg files between UTF-16LE and the UTF-8 that the parser and exporter work on.
 * Both directions go one code point at a time: a reader takes a character from the input and an
 * appender writes it in the other encoding. Malformed input ends the conversion with a message
 * naming its line, counted by the newlines already passed. The result is built in a local string
 * and moved to the caller at the end, so a failed conversion leaves the output argument as it was.
 */
#include "platform/registry/reg_encoding.h"

#include <cstdint>

namespace reg {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// The shifts bind tighter than the `|`. For example, U+00E9 takes the two-byte form: 0xC0 | 3 and
// 0x80 | 0x29 give C3 A9.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16Le(std::string& out, uint32_t c) {
    auto unit = [&out](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        // Above U+FFFF the 20 bits left after subtracting 0x10000 are split over a surrogate pair:
        // U+1F600 leaves 0xF600, which gives D83D and DE00.
        c -= 0x10000;
        unit(0xD800 | c >> 10);
        unit(0xDC00 | (c & 0x3FF));
    }
}

// One character of UTF-8 at text[pos]; pos moves past it. False when the
// bytes there are no well-formed UTF-8.
bool NextUtf8(std::string_view text, size_t& pos, uint32_t& c) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t first = byte(pos);
    int more = 0;
    uint32_t least = 0;
    if (first < 0x80) {
        c = first;
    } else if ((first & 0xE0) == 0xC0) {
        c = first & 0x1F, more = 1, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        c = first & 0x0F, more = 2, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        c = first & 0x07, more = 3, least = 0x10000;
    } else {
        return false;
    }
    for (int i = 1; i <= more; ++i) {
        if (pos + i >= text.size() || (byte(pos + i) & 0xC0) != 0x80) return false;
        c = c << 6 | (byte(pos + i) & 0x3F);
    }
    // `least` rejects overlong forms: C0 80 would decode to 0, below the 0x80 a two-byte sequence
    // must reach. On failure pos has not moved.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    pos += 1 + more;
    return true;
}

}  // namespace

bool DecodeRegFile(std::string_view bytes, std::string& text, std::string& error) {
    if (bytes.starts_with(kUtf16BeMark)) {
        error =
            "line 1: UTF-16 big-endian .reg files cannot be read (the Windows registry "
            "editor writes little-endian)";
        return false;
    }
    // A UTF-8 mark is kept in the text here; the parser strips it.
    if (!bytes.starts_with(kUtf16LeMark)) {
        text.assign(bytes);
        return true;
    }
    bytes.remove_prefix(kUtf16LeMark.size());
    std::string out;
    out.reserve(bytes.size() / 2);
    size_t line = 1;
    const auto fail = [&](const char* what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    if (bytes.size() % 2 != 0) {
        // Lines are counted by whole code units, because a byte 0x0A may be half of another
        // character, such as U+010A.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i] == '\n' && bytes[i + 1] == '\0') ++line;
        return fail("UTF-16 text ends in half a character");
    }
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t unit = static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("UTF-16 text with an unpaired surrogate");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate at the very end gets 0 as its partner, which the range check below
            // rejects.
            uint32_t low = i + 3 < bytes.size() ? static_cast<uint8_t>(bytes[i + 2]) |
                                                      static_cast<uint8_t>(bytes[i + 3]) << 8
                                                : 0;
            if (low < 0xDC00 || low > 0xDFFF) return fail("UTF-16 text with an unpaired surrogate");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (unit == '\n') ++line;
        AppendUtf8(out, unit);
    }
    text = std::move(out);
    return true;
}

bool EncodeUtf16RegFile(std::string_view text, std::string& bytes, std::string& error) {
    std::string out(kUtf16LeMark);
    // An ASCII byte doubles in size and longer sequences grow less; the last term is an estimate
    // for the added "\r" units.
    out.reserve(2 + text.size() * 2 + text.size() / 16);
    size_t line = 1;
    for (size_t pos = 0; pos < text.size();) {
        uint32_t c = 0;
        if (!NextUtf8(text, pos, c)) {
            error =
                "line " + std::to_string(line) + ": not UTF-8 text, cannot be written as UTF-16";
            return false;
        }
        // The input must have bare "\n" line ends: a "\r" already there is copied too, so "\r\n"
        // would come out as "\r\r\n".
        if (c == '\n') {
            AppendUtf16Le(out, '\r');
            ++line;
        }
        AppendUtf16Le(out, c);
    }
    bytes = std::move(out);
    return true;
}

}  // namespace reg
