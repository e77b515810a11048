// Texts from the driver are bytes, not necessarily UTF-8. In JSON each byte
// is one character U+0000 to U+00FF, so every text goes out whole and the
// bytes are had back by taking each character's code.
#pragma once

#include <string>
#include <string_view>

namespace pmrctl {

inline std::string DriverText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

}  // namespace pmrctl
