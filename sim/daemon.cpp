#include "sim/daemon.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "platform/device/socket_provider.h"
#include "platform/device/wire.h"
#include "sim/journal_wire.h"
#include "sim/simulator.h"

namespace sim {
namespace {

void Complain(const std::string& what) {
    std::fprintf(stderr, "pmrport-sim: %s\n", what.c_str());
}

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Creates the directory (and missing parents) for the owner alone.
bool MakeDirectory(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = path + ": not a directory";
        return false;
    }
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectory(path.substr(0, slash), error))
        return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = SystemError(path, errno);
        return false;
    }
    return true;
}

// A listening socket for one device, owner-only.
int Listen(const std::string& path, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        error = path + ": socket path too long";
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + ": exists and is not a socket";
            return -1;
        }
        // A socket left behind by a daemon that died goes; a live one stays.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool live = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address),
                                            sizeof address) == 0;
        if (probe >= 0) ::close(probe);
        if (live) {
            error = path + ": another daemon is serving this socket";
            return -1;
        }
        ::unlink(path.c_str());
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = SystemError("socket", errno);
        return -1;
    }
    mode_t old = ::umask(0177);
    int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int bindError = errno;
    ::umask(old);
    if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
        error = SystemError(path, rc != 0 ? bindError : errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

class Daemon {
  public:
    explicit Daemon(std::shared_ptr<Simulator> simulator) : m_Simulator(std::move(simulator)) {}

    int Run(const std::string& directory, int signals);

  private:
    static constexpr int kControl = -1;

    struct Connection {
        int fd;
        int device;  // kControl on the control socket
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void Serve(Connection& c);
    void ServeDevice(wire::Stream& stream, int device);
    void ServeControl(wire::Stream& stream);
    bool Reply(wire::Stream& stream, const dev::IoResult& result, std::span<const std::byte> out,
               std::span<const std::byte> data);
    void Reap(bool all);

    std::shared_ptr<Simulator> m_Simulator;
    std::mutex m_Mutex;  // guards the connections' fds against closing
    std::list<Connection> m_Connections;
};

bool Daemon::Reply(wire::Stream& stream, const dev::IoResult& result,
                   std::span<const std::byte> out, std::span<const std::byte> data) {
    std::byte header[wire::kHeaderBytes];
    wire::Encode({uint32_t(wire::kHeaderBody + out.size() + data.size()), result.ok ? 1u : 0u,
                  result.ok ? 0u : result.error, result.bytesReturned, uint32_t(out.size()),
                  uint32_t(data.size())},
                 header);
    iovec pieces[] = {{header, sizeof header},
                      {const_cast<std::byte*>(out.data()), out.size()},
                      {const_cast<std::byte*>(data.data()), data.size()}};
    return stream.Write(pieces);
}

void Daemon::Serve(Connection& c) {
    auto stream = std::make_unique<wire::Stream>(c.fd);
    if (c.device == kControl)
        ServeControl(*stream);
    else
        ServeDevice(*stream, c.device);
    std::lock_guard lock(m_Mutex);
    stream.reset();
    c.done = true;
}

void Daemon::ServeDevice(wire::Stream& stream, int device) {
    const dev::IoResult garbled{false, 0, dev::kInvalidParameter};
    std::vector<std::byte> frame;  // input and data of the current request
    std::vector<std::byte> out;    // grows to the largest output asked for
    bool open = false;
    std::byte bytes[wire::kHeaderBytes];
    while (stream.Read(bytes)) {
        auto [size, op, code, outCapacity, inSize, dataSize] = wire::Decode(bytes);
        if (size < wire::kHeaderBody || size - wire::kHeaderBody > wire::kMaxPayload) {
            // The frame boundary is lost: answer and hang up.
            Reply(stream, garbled, {}, {});
            break;
        }
        size_t body = size - wire::kHeaderBody;
        if (frame.size() < body) frame.resize(body);
        if (!stream.Read(std::span(frame).first(body))) break;
        if (op == wire::kOpOpen && !open && body == 0) {
            uint32_t error = m_Simulator->Open(device);
            if (!Reply(stream, {error == 0, 0, error}, {}, {}) || error) break;
            open = true;
        } else if (op == wire::kOpControl && open && uint64_t(inSize) + dataSize == body &&
                   outCapacity <= wire::kMaxPayload) {
            if (out.size() < outCapacity) out.resize(outCapacity);
            auto in = std::span<const std::byte>(frame).first(inSize);
            auto data = std::span(frame).subspan(inSize, dataSize);
            dev::IoResult result =
                m_Simulator->Control(device, code, in, std::span(out).first(outCapacity), data);
            size_t outBytes = result.ok ? std::min<size_t>(result.bytesReturned, outCapacity) : 0;
            if (!Reply(stream, result, std::span(out).first(outBytes),
                       result.ok ? data : std::span<std::byte>()))
                break;
        } else if (!Reply(stream, garbled, {}, {})) {
            break;
        }
    }
    if (open) m_Simulator->Close(device);
}

// Journal requests, any number per connection. Frames that do not add up are
// answered as on the device sockets.
void Daemon::ServeControl(wire::Stream& stream) {
    const dev::IoResult garbled{false, 0, dev::kInvalidParameter};
    std::vector<std::byte> frame;
    std::byte bytes[wire::kHeaderBytes];
    while (stream.Read(bytes)) {
        wire::Header header = wire::Decode(bytes);
        if (header[0] < wire::kHeaderBody || header[0] - wire::kHeaderBody > wire::kMaxPayload) {
            Reply(stream, garbled, {}, {});
            break;
        }
        size_t body = header[0] - wire::kHeaderBody;
        if (frame.size() < body) frame.resize(body);
        if (!stream.Read(std::span(frame).first(body))) break;
        wire::JournalQuery query;
        if (!wire::DecodeQuery(header, query)) {
            if (!Reply(stream, garbled, {}, {})) break;
            continue;
        }
        JournalPage page = m_Simulator->ReadJournal(query.clear);
        if (query.device != wire::kAllDevices)
            std::erase_if(page.entries, [&](const JournalEntry& e) {
                return uint32_t(e.device) != query.device;
            });
        if (query.last && page.entries.size() > query.last)
            page.entries.erase(page.entries.begin(),
                               page.entries.end() - std::ptrdiff_t(query.last));
        std::vector<std::byte> reply = wire::EncodeJournal(page);
        iovec pieces[] = {{reply.data(), reply.size()}};
        if (!stream.Write(pieces)) break;
    }
}

void Daemon::Reap(bool all) {
    if (all) {
        std::lock_guard lock(m_Mutex);
        for (auto& c : m_Connections)
            if (!c.done) ::shutdown(c.fd, SHUT_RDWR);
    }
    for (auto it = m_Connections.begin(); it != m_Connections.end();) {
        if (all || it->done) {
            it->thread.join();
            it = m_Connections.erase(it);
        } else {
            ++it;
        }
    }
}

int Daemon::Run(const std::string& directory, int signals) {
    std::string error;
    if (!MakeDirectory(directory, error)) {
        Complain(error);
        return 2;
    }
    std::vector<pollfd> polls{{signals, POLLIN, 0}};
    std::vector<int> devices{-1};
    std::vector<std::string> paths;
    auto closeAll = [&] {
        for (size_t i = 1; i < polls.size(); ++i) ::close(polls[i].fd);
        for (const auto& p : paths) ::unlink(p.c_str());
    };
    for (int n : m_Simulator->DeviceNumbers()) {
        if (m_Simulator->Snapshot(n)->state == DeviceState::Missing) continue;
        std::string path = dev::SocketPath(directory, n);
        int fd = Listen(path, error);
        if (fd < 0) {
            Complain(error);
            closeAll();
            return 2;
        }
        polls.push_back({fd, POLLIN, 0});
        devices.push_back(n);
        paths.push_back(path);
    }
    const size_t served = paths.size();
    std::string control = dev::ControlSocketPath(directory);
    int controlFd = Listen(control, error);
    if (controlFd < 0) {
        Complain(error);
        closeAll();
        return 2;
    }
    polls.push_back({controlFd, POLLIN, 0});
    devices.push_back(kControl);
    paths.push_back(control);
    std::printf("pmrport-sim: serving %zu devices in %s\n", served, directory.c_str());
    std::fflush(stdout);

    bool stop = false;
    while (!stop) {
        int ready = ::poll(polls.data(), polls.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            Complain(SystemError("poll", errno));
            break;
        }
        if (polls[0].revents) stop = true;
        for (size_t i = 1; i < polls.size() && !stop; ++i) {
            if (!(polls[i].revents & POLLIN)) continue;
            int fd = ::accept4(polls[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Reap(false);
            auto& c = m_Connections.emplace_back();
            c.fd = fd;
            c.device = devices[i];
            c.thread = std::thread([this, &c] { Serve(c); });
        }
    }
    closeAll();
    Reap(true);
    return 0;
}

}  // namespace

int RunDaemon(const std::string& fabricPath, const std::string& directory, size_t journalEntries) {
    Fabric fabric;
    std::string error;
    if (!LoadFabric(fabricPath, fabric, error)) {
        Complain(error);
        return 2;
    }
    // Signals are taken from a descriptor, so every thread must leave them blocked.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    int signals = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (signals < 0) {
        Complain(SystemError("signalfd", errno));
        return 2;
    }
    auto simulator = std::make_shared<Simulator>(std::move(fabric));
    simulator->SetJournalLimit({journalEntries, kDaemonJournalInputBytes});
    int code = Daemon(simulator).Run(directory, signals);
    ::close(signals);
    return code;
}

}  // namespace sim
