// The framed protocol between the socket provider and the simulator daemon
// (described in sim/README.md): little-endian u32 fields, one frame per
// request and per reply, on a Unix stream socket.
#pragma once

#include <sys/uio.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dev::wire {

inline constexpr uint32_t kOpOpen = 1;
inline constexpr uint32_t kOpControl = 2;
// Closes one open of the device; the only frame that gets no reply.
inline constexpr uint32_t kOpClose = 4;

// Largest payload (input + data, or output + data) and output capacity.
inline constexpr uint32_t kMaxPayload = 4u << 20;
// Replies and journal requests: the size field and five u32 fields.
inline constexpr size_t kHeaderBytes = 24;
inline constexpr uint32_t kHeaderBody = kHeaderBytes - 4;
// Device requests: the same six fields and the device they are for.
inline constexpr size_t kRequestBytes = 28;
inline constexpr uint32_t kRequestBody = kRequestBytes - 4;

// Reply:   size, ok, error, bytes returned, output size, data size.
using Header = std::array<uint32_t, 6>;
// Request: size, op, code, output capacity, input size, data size, device.
using Request = std::array<uint32_t, 7>;

void Encode(const Header& header, std::byte* p);
void EncodeRequest(const Request& request, std::byte* p);
Header Decode(const std::byte* p);
Request DecodeRequest(const std::byte* p);

using Clock = std::chrono::steady_clock;

// One end of a connection: buffered reads, whole writes. Owns the socket.
// On a socket without O_NONBLOCK reads and writes wait as long as it takes;
// with it, until the deadline.
class Stream {
  public:
    explicit Stream(int fd) : m_Fd(fd) {}
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int Fd() const { return m_Fd; }
    // The moment reads and writes give up; none: they wait for ever.
    void SetDeadline(std::optional<Clock::time_point> deadline) { m_Deadline = deadline; }
    // Whether the last failure was the deadline passing.
    bool TimedOut() const { return m_TimedOut; }
    // Reads exactly `to.size()` bytes; false at end of stream, on an error or
    // at the deadline.
    bool Read(std::span<std::byte> to);
    // Writes every byte of the pieces; false on an error or at the deadline.
    bool Write(std::span<iovec> pieces);

  private:
    bool Wait(short events);

    int m_Fd;
    std::vector<std::byte> m_Buffer;
    size_t m_Begin = 0;
    size_t m_End = 0;
    std::optional<Clock::time_point> m_Deadline;
    bool m_TimedOut = false;
};

}  // namespace dev::wire
