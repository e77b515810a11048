// The framed protocol between the socket provider and the simulator daemon
// (described in sim/README.md): little-endian u32 fields, one frame per
// request and per reply, on a Unix stream socket.
#pragma once

#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dev::wire {

inline constexpr uint32_t kOpOpen = 1;
inline constexpr uint32_t kOpControl = 2;

// Largest payload (input + data, or output + data) and output capacity.
inline constexpr uint32_t kMaxPayload = 4u << 20;
// The size field and five u32 fields.
inline constexpr size_t kHeaderBytes = 24;
inline constexpr uint32_t kHeaderBody = kHeaderBytes - 4;

// Request: size, op, code, output capacity, input size, data size.
// Reply:   size, ok, error, bytes returned, output size, data size.
using Header = std::array<uint32_t, 6>;

void Encode(const Header& header, std::byte* p);
Header Decode(const std::byte* p);

// One end of a connection: buffered reads, whole writes. Owns the socket.
class Stream {
  public:
    explicit Stream(int fd) : m_Fd(fd) {}
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int Fd() const { return m_Fd; }
    // Reads exactly `to.size()` bytes; false at end of stream or on an error.
    bool Read(std::span<std::byte> to);
    // Writes every byte of the pieces; false on an error.
    bool Write(std::span<iovec> pieces);

  private:
    int m_Fd;
    std::vector<std::byte> m_Buffer;
    size_t m_Begin = 0;
    size_t m_End = 0;
};

}  // namespace dev::wire
