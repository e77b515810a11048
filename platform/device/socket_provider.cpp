#include "platform/device/socket_provider.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace dev {
namespace {

using namespace std::chrono_literals;
using wire::Clock;

constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kFilenameTooLong = 206;
constexpr std::chrono::milliseconds kDefaultTimeout = 5s;

iovec Piece(const void* p, size_t n) {
    return {const_cast<void*>(p), n};
}

// Whether the daemon has closed the connection (it closes idle ones).
bool ClosedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char byte;
    ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The one connection of a provider, carrying every device it opens. One
// exchange at a time; each waits at most the bound for its answer. After an
// exchange went unanswered, the next ones fail at once for as long again,
// so that a stopped daemon costs a program one bound, not one per device.
class Link {
  public:
    Link(std::string path, std::chrono::milliseconds timeout)
        : m_Path(std::move(path)), m_Timeout(timeout) {}

    // Opens device n: 0 or the error; `generation` names the connection.
    uint32_t Open(int n, uint64_t& generation) {
        const auto deadline = Clock::now() + m_Timeout;
        std::unique_lock lock(m_Mutex, deadline);
        if (!lock.owns_lock()) return kTimeout;
        if (uint32_t error = Ready(deadline)) return error;
        uint32_t error = OpenOn(n, deadline);
        generation = m_Generation;
        return error;
    }

    IoResult Control(int n, uint64_t& generation, uint32_t code, std::span<const std::byte> in,
                     std::span<std::byte> out, std::span<std::byte> data) {
        if (in.size() + data.size() > wire::kMaxPayload || out.size() > wire::kMaxPayload)
            return {false, 0, kInvalidParameter};
        const auto deadline = Clock::now() + m_Timeout;
        std::unique_lock lock(m_Mutex, deadline);
        if (!lock.owns_lock()) return {false, 0, kTimeout};
        if (uint32_t error = Ready(deadline)) return {false, 0, error};
        // A connection made since the device was opened (the daemon closed an
        // idle one, or was restarted) opens it again: no request was under
        // way on the old one.
        if (generation != m_Generation) {
            if (uint32_t error = OpenOn(n, deadline)) return {false, 0, error};
            generation = m_Generation;
        }
        std::byte header[wire::kRequestBytes];
        wire::EncodeRequest(
            {uint32_t(wire::kRequestBody + in.size() + data.size()), wire::kOpControl, code,
             uint32_t(out.size()), uint32_t(in.size()), uint32_t(data.size()), uint32_t(n)},
            header);
        iovec pieces[] = {Piece(header, sizeof header), Piece(in.data(), in.size()),
                          Piece(data.data(), data.size())};
        if (!m_Stream->Write(pieces) ||
            !m_Stream->Read(std::span(header).first(wire::kHeaderBytes)))
            return {false, 0, Lost()};
        auto [size, ok, error, bytesReturned, outSize, dataSize] = wire::Decode(header);
        // A reply adds up, and never claims more bytes than it carries.
        if (size != uint64_t(wire::kHeaderBody) + outSize + dataSize || outSize > out.size() ||
            (dataSize != 0 && dataSize != data.size()) || (ok && bytesReturned > outSize))
            return {false, 0, Garbled()};
        if (!m_Stream->Read(out.first(outSize)) || !m_Stream->Read(data.first(dataSize)))
            return {false, 0, Lost()};
        if (!ok) return {false, 0, error ? error : kGenFailure};
        return {true, bytesReturned, 0};
    }

    // Closes one open of device n, when its connection is still the one.
    void Close(int n, uint64_t generation) {
        std::unique_lock lock(m_Mutex, Clock::now() + m_Timeout);
        if (!lock.owns_lock() || !m_Stream || generation != m_Generation) return;
        m_Stream->SetDeadline(Clock::now() + m_Timeout);
        std::byte frame[wire::kRequestBytes];
        wire::EncodeRequest({wire::kRequestBody, wire::kOpClose, 0, 0, 0, 0, uint32_t(n)}, frame);
        iovec pieces[] = {Piece(frame, sizeof frame)};
        if (!m_Stream->Write(pieces)) Lost();
    }

  private:
    // A connection ready for an exchange before the deadline: 0, or the error.
    uint32_t Ready(Clock::time_point deadline) {
        if (Clock::now() < m_QuietUntil) return kTimeout;
        if (m_Stream && ClosedByPeer(m_Stream->Fd())) m_Stream.reset();
        if (!m_Stream) {
            uint32_t error = 0;
            int fd = ConnectSocket(m_Path, deadline, error);
            if (fd < 0) return Failed(error);
            m_Stream = std::make_unique<wire::Stream>(fd);
            ++m_Generation;
        }
        m_Stream->SetDeadline(deadline);
        return 0;
    }

    // Sends the open of device n and reads its answer: 0 or the error.
    uint32_t OpenOn(int n, Clock::time_point deadline) {
        m_Stream->SetDeadline(deadline);
        std::byte frame[wire::kRequestBytes];
        wire::EncodeRequest({wire::kRequestBody, wire::kOpOpen, 0, 0, 0, 0, uint32_t(n)}, frame);
        iovec pieces[] = {Piece(frame, sizeof frame)};
        std::byte header[wire::kHeaderBytes];
        if (!m_Stream->Write(pieces) || !m_Stream->Read(header)) return Lost();
        wire::Header reply = wire::Decode(header);
        if (reply[0] != wire::kHeaderBody) return Garbled();
        return reply[1] ? 0 : (reply[2] ? reply[2] : kGenFailure);
    }

    // The connection broke or timed out under an exchange: it goes.
    uint32_t Lost() {
        const bool timedOut = m_Stream && m_Stream->TimedOut();
        m_Stream.reset();
        return Failed(timedOut ? kTimeout : kNotReady);
    }

    // A reply that does not add up: the frames are out of step, the
    // connection goes.
    uint32_t Garbled() {
        m_Stream.reset();
        return kGenFailure;
    }

    uint32_t Failed(uint32_t error) {
        if (error == kTimeout) m_QuietUntil = Clock::now() + m_Timeout;
        return error;
    }

    const std::string m_Path;
    const std::chrono::milliseconds m_Timeout;
    std::timed_mutex m_Mutex;
    std::unique_ptr<wire::Stream> m_Stream;
    uint64_t m_Generation = 0;  // one more for each connection made
    Clock::time_point m_QuietUntil{};
};

class SocketChannel : public Channel {
  public:
    SocketChannel(std::shared_ptr<Link> link, int n, uint64_t generation)
        : m_Link(std::move(link)), m_Device(n), m_Generation(generation) {}
    ~SocketChannel() override { m_Link->Close(m_Device, m_Generation); }

    IoResult Control(uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                     std::span<std::byte> data) override {
        return m_Link->Control(m_Device, m_Generation, code, in, out, data);
    }

  private:
    std::shared_ptr<Link> m_Link;
    int m_Device;
    uint64_t m_Generation;
};

class SocketProvider : public Provider {
  public:
    explicit SocketProvider(const std::string& directory)
        : m_Link(std::make_shared<Link>(DeviceSocketPath(directory), RequestTimeout())) {}

    std::unique_ptr<Channel> Open(int n, uint32_t& error) override {
        uint64_t generation = 0;
        error = m_Link->Open(n, generation);
        if (error) return nullptr;
        return std::make_unique<SocketChannel>(m_Link, n, generation);
    }

  private:
    std::shared_ptr<Link> m_Link;
};

}  // namespace

int ConnectSocket(const std::string& path, Clock::time_point deadline, uint32_t& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        error = kFilenameTooLong;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = kGenFailure;
        return -1;
    }
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        // A full queue of connections: the daemon is not taking them.
        if (errno == EAGAIN && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        error = errno == EAGAIN                       ? kTimeout
                : (errno == EACCES || errno == EPERM) ? kAccessDenied
                                                      : kNotReady;
        ::close(fd);
        return -1;
    }
    return fd;
}

std::chrono::milliseconds RequestTimeout() {
    const char* text = std::getenv("PMRPORT_TIMEOUT");
    if (!text || !*text) return kDefaultTimeout;
    char* end = nullptr;
    errno = 0;
    double seconds = std::strtod(text, &end);
    // Decimal digits with at most one point: no sign, exponent or hexadecimal.
    const std::string_view written(text);
    const bool digits = written.find_first_not_of("0123456789.") == std::string_view::npos &&
                        written.find('.') == written.rfind('.') && written[0] != '.';
    if (!digits || *end || errno || !std::isfinite(seconds) || seconds < 0.01 || seconds > 3600) {
        static std::once_flag said;
        std::call_once(said, [&] {
            std::fprintf(stderr,
                         "PMRPORT_TIMEOUT: \"%s\" is not a number of seconds from 0.01 to 3600; "
                         "%lld are used\n",
                         text, static_cast<long long>(kDefaultTimeout.count() / 1000));
        });
        return kDefaultTimeout;
    }
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

std::string DeviceSocketPath(const std::string& directory) {
    return directory + "/pmrport.sock";
}

std::string ControlSocketPath(const std::string& directory) {
    return directory + "/pmrport-sim.sock";
}

std::shared_ptr<Provider> MakeSocketProvider(std::string directory) {
    return std::make_shared<SocketProvider>(directory);
}

ProviderKind SocketProviderKind() {
    return {"socket", "DIR", "directory", [](const std::string& directory, std::string&) {
                return MakeSocketProvider(directory);
            }};
}

}  // namespace dev
