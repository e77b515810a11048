#include "platform/device/socket_provider.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/device/wire.h"

namespace dev {
namespace {

constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kFilenameTooLong = 206;

iovec Piece(const void* p, size_t n) {
    return {const_cast<void*>(p), n};
}

// Connects to a device socket: the descriptor, or -1 with `error` set.
int ConnectTo(const std::string& path, uint32_t& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        error = kFilenameTooLong;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = kGenFailure;
        return -1;
    }
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        // No socket, or nobody listening on it: there is no such device.
        error = (errno == EACCES || errno == EPERM) ? kAccessDenied : kFileNotFound;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the daemon has closed the connection (it closes idle ones).
bool ClosedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

class SocketChannel : public Channel {
  public:
    explicit SocketChannel(std::string path) : m_Path(std::move(path)) {}

    // Connects and opens the device: 0, or the error (the daemon's refusal:
    // 170 busy).
    uint32_t Connect() {
        uint32_t error = 0;
        int fd = ConnectTo(m_Path, error);
        if (fd < 0) return error;
        m_Stream = std::make_unique<wire::Stream>(fd);
        std::byte header[wire::kHeaderBytes];
        wire::Encode({wire::kHeaderBody, wire::kOpOpen, 0, 0, 0, 0}, header);
        iovec pieces[] = {Piece(header, sizeof header)};
        if (!m_Stream->Write(pieces) || !m_Stream->Read(header)) return kGenFailure;
        wire::Header reply = wire::Decode(header);
        if (reply[0] != wire::kHeaderBody) return kGenFailure;
        return reply[1] ? 0 : (reply[2] ? reply[2] : kGenFailure);
    }

    IoResult Control(uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                     std::span<std::byte> data) override {
        if (m_Broken) return {false, 0, kGenFailure};
        if (in.size() + data.size() > wire::kMaxPayload || out.size() > wire::kMaxPayload)
            return {false, 0, kInvalidParameter};
        // A connection the daemon closed while it was idle is made again:
        // no request was under way on it.
        if (ClosedByPeer(m_Stream->Fd()) && Connect() != 0) return Broken();
        std::byte header[wire::kHeaderBytes];
        wire::Encode({uint32_t(wire::kHeaderBody + in.size() + data.size()), wire::kOpControl, code,
                      uint32_t(out.size()), uint32_t(in.size()), uint32_t(data.size())},
                     header);
        iovec pieces[] = {Piece(header, sizeof header), Piece(in.data(), in.size()),
                          Piece(data.data(), data.size())};
        if (!m_Stream->Write(pieces) || !m_Stream->Read(header)) return Broken();
        auto [size, ok, error, bytesReturned, outSize, dataSize] = wire::Decode(header);
        // A reply adds up, and never claims more bytes than it carries.
        if (size != uint64_t(wire::kHeaderBody) + outSize + dataSize || outSize > out.size() ||
            (dataSize != 0 && dataSize != data.size()) || (ok && bytesReturned > outSize))
            return Broken();
        if (!m_Stream->Read(out.first(outSize)) || !m_Stream->Read(data.first(dataSize)))
            return Broken();
        if (!ok) return {false, 0, error ? error : kGenFailure};
        return {true, bytesReturned, 0};
    }

  private:
    IoResult Broken() {
        m_Broken = true;
        if (m_Stream) ::shutdown(m_Stream->Fd(), SHUT_RDWR);
        return {false, 0, kGenFailure};
    }

    std::string m_Path;
    std::unique_ptr<wire::Stream> m_Stream;
    bool m_Broken = false;
};

class SocketProvider : public Provider {
  public:
    explicit SocketProvider(std::string directory) : m_Directory(std::move(directory)) {}

    std::unique_ptr<Channel> Open(int n, uint32_t& error) override {
        auto channel = std::make_unique<SocketChannel>(SocketPath(m_Directory, n));
        error = channel->Connect();
        if (error) return nullptr;
        return channel;
    }

  private:
    std::string m_Directory;
};

}  // namespace

std::string SocketPath(const std::string& directory, int n) {
    return directory + "/pmrport_" + std::to_string(n) + ".sock";
}

std::string ControlSocketPath(const std::string& directory) {
    return directory + "/pmrport-sim.sock";
}

std::shared_ptr<Provider> MakeSocketProvider(std::string directory) {
    return std::make_shared<SocketProvider>(std::move(directory));
}

ProviderKind SocketProviderKind() {
    return {"socket", "DIR", "directory", [](const std::string& directory, std::string&) {
                return MakeSocketProvider(directory);
            }};
}

}  // namespace dev
