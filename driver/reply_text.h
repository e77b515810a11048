// Text in a driver's reply.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace driver {

// The text in a driver's reply: up to its first NUL, never past the bytes given.
inline std::string BoundedText(std::span<const std::byte> bytes) {
    std::string text;
    for (std::byte b : bytes) {
        if (b == std::byte{0}) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

}  // namespace driver
