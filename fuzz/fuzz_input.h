// Takes a fuzzer's bytes apart: numbers and pieces from the front, the rest
// as it is. Runs dry gracefully: what is missing reads as zeros.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Empty() const { return m_At >= m_Size; }

    uint32_t Take(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes && m_At < m_Size; ++i)
            value |= uint32_t(m_Data[m_At++]) << (8 * i);
        return value;
    }

    std::span<const std::byte> Piece(size_t size) {
        size = std::min(size, m_Size - std::min(m_At, m_Size));
        auto piece = std::span(reinterpret_cast<const std::byte*>(m_Data) + m_At, size);
        m_At += size;
        return piece;
    }

    std::span<const std::byte> Rest() { return Piece(m_Size); }

  private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
