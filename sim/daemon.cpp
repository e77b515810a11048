#include "sim/daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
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

// The sockets' directory exists, or is made, for this user alone: another
// user who could write in it could put a socket of its own in their place.
bool PrepareDirectory(const std::string& path, std::string& error) {
    if (!MakeDirectory(path, error)) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = SystemError(path, errno);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = path + ": owned by user " + std::to_string(st.st_uid) +
                ", not by this user; give a directory of this user's own";
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        error = path + ": others can write in it (mode " + mode +
                "); give a directory only this user can write";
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

// A reply that refuses a connection, on either kind of socket; sent
// without waiting, as the peer may not read.
void Refuse(int fd) {
    std::byte header[wire::kHeaderBytes];
    wire::Encode({wire::kHeaderBody, 0, dev::kBusy, 0, 0, 0}, header);
    [[maybe_unused]] ssize_t sent = ::send(fd, header, sizeof header, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

// Bytes of request bodies and outputs held at once by all connections.
class Budget {
  public:
    explicit Budget(size_t bytes) : m_Left(bytes) {}
    bool Take(size_t bytes) {
        size_t left = m_Left.load();
        do {
            if (left < bytes) return false;
        } while (!m_Left.compare_exchange_weak(left, left - bytes));
        return true;
    }
    void Give(size_t bytes) { m_Left += bytes; }

  private:
    std::atomic<size_t> m_Left;
};

// Bytes taken from a budget for the life of one request.
class Reservation {
  public:
    explicit Reservation(Budget& budget) : m_Budget(budget) {}
    ~Reservation() { m_Budget.Give(m_Bytes); }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    bool Take(size_t bytes) {
        if (!m_Budget.Take(bytes)) return false;
        m_Bytes += bytes;
        return true;
    }

  private:
    Budget& m_Budget;
    size_t m_Bytes = 0;
};

constexpr size_t kChunkBytes = 64 * 1024;
constexpr uint32_t kNotEnoughMemory = 8;

enum class Body { kRead, kClosed, kNoRoom };

// Reads and drops `size` bytes.
bool SkipBody(wire::Stream& stream, size_t size) {
    std::byte scratch[4096];
    while (size) {
        size_t n = std::min(size, sizeof scratch);
        if (!stream.Read(std::span(scratch, n))) return false;
        size -= n;
    }
    return true;
}

// Reads a body of `size` bytes into `frame` as it arrives, each piece taken
// from the budget first, so that a size declared but not sent holds no
// memory. Without room, the rest is read and dropped.
Body ReadBody(wire::Stream& stream, size_t size, std::vector<std::byte>& frame, Reservation& held) {
    frame.clear();
    while (frame.size() < size) {
        size_t got = frame.size();
        size_t piece = std::min(kChunkBytes, size - got);
        if (!held.Take(piece)) return SkipBody(stream, size - got) ? Body::kNoRoom : Body::kClosed;
        // Room grows within the declared size, never past it.
        if (frame.capacity() < got + piece)
            frame.reserve(std::min(size, std::max(got + piece, 2 * frame.capacity())));
        frame.resize(got + piece);
        if (!stream.Read(std::span(frame).subspan(got))) return Body::kClosed;
    }
    return Body::kRead;
}

// Lets go of a buffer that grew for one large request.
void Trim(std::vector<std::byte>& buffer) {
    if (buffer.capacity() > kChunkBytes) std::vector<std::byte>().swap(buffer);
}

class Daemon {
  public:
    Daemon(std::shared_ptr<Simulator> simulator, const DaemonLimits& limits)
        : m_Simulator(std::move(simulator)), m_Limits(limits), m_Budget(limits.inFlightBytes) {}

    int Run(const std::string& directory, int signals);

  private:
    static constexpr int kControl = -1;

    struct Connection {
        int fd;
        int device;  // kControl on the control socket
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void Accept(int listener, int device);
    void Serve(Connection& c);
    void ServeDevice(wire::Stream& stream, int device);
    void ServeControl(wire::Stream& stream);
    bool SendJournal(wire::Stream& stream, const wire::JournalQuery& query);
    bool Reply(wire::Stream& stream, const dev::IoResult& result, std::span<const std::byte> out,
               std::span<const std::byte> data);
    void Reap(bool all);

    std::shared_ptr<Simulator> m_Simulator;
    DaemonLimits m_Limits;
    Budget m_Budget;
    std::mutex m_Mutex;  // guards the connections' fds against closing
    std::list<Connection> m_Connections;
    std::mutex m_JournalMutex;  // one journal reply at a time holds a copy
    int m_Spare = -1;           // kept to accept and refuse when out of descriptors
    bool m_SaidFull = false;
    bool m_SaidNoDescriptors = false;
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
    try {
        if (c.device == kControl)
            ServeControl(*stream);
        else
            ServeDevice(*stream, c.device);
    } catch (const std::exception& e) {
        // Out of memory, most likely: this connection ends, the others go on.
        Complain(std::string("a connection ends: ") + e.what());
    }
    std::lock_guard lock(m_Mutex);
    stream.reset();
    c.done = true;
}

void Daemon::ServeDevice(wire::Stream& stream, int device) {
    const dev::IoResult garbled{false, 0, dev::kInvalidParameter};
    std::vector<std::byte> frame;  // input and data of the current request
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
        const bool control = op == wire::kOpControl && open &&
                             uint64_t(inSize) + dataSize == body &&
                             outCapacity <= wire::kMaxPayload;
        Reservation held(m_Budget);
        Body read = ReadBody(stream, body, frame, held);
        if (read == Body::kClosed) break;
        if (read == Body::kNoRoom || (control && !held.Take(outCapacity))) {
            if (!Reply(stream, {false, 0, kNotEnoughMemory}, {}, {})) break;
            Trim(frame);
            continue;
        }
        if (op == wire::kOpOpen && !open && body == 0) {
            uint32_t error = m_Simulator->Open(device);
            if (!Reply(stream, {error == 0, 0, error}, {}, {}) || error) break;
            open = true;
        } else if (control) {
            std::vector<std::byte> out(outCapacity);
            auto in = std::span<const std::byte>(frame).first(inSize);
            auto data = std::span(frame).subspan(inSize, dataSize);
            dev::IoResult result = m_Simulator->Control(device, code, in, out, data);
            size_t outBytes = result.ok ? std::min<size_t>(result.bytesReturned, outCapacity) : 0;
            if (!Reply(stream, result, std::span(out).first(outBytes),
                       result.ok ? data : std::span<std::byte>()))
                break;
        } else if (!Reply(stream, garbled, {}, {})) {
            break;
        }
        Trim(frame);
    }
    if (open) m_Simulator->Close(device);
}

// Journal requests, any number per connection. Frames that do not add up are
// answered as on the device sockets.
void Daemon::ServeControl(wire::Stream& stream) {
    const dev::IoResult garbled{false, 0, dev::kInvalidParameter};
    std::byte bytes[wire::kHeaderBytes];
    while (stream.Read(bytes)) {
        wire::Header header = wire::Decode(bytes);
        if (header[0] < wire::kHeaderBody || header[0] - wire::kHeaderBody > wire::kMaxPayload) {
            Reply(stream, garbled, {}, {});
            break;
        }
        // A journal request has no body: whatever is there is read and dropped.
        if (!SkipBody(stream, header[0] - wire::kHeaderBody)) break;
        wire::JournalQuery query;
        if (!wire::DecodeQuery(header, query)) {
            if (!Reply(stream, garbled, {}, {})) break;
            continue;
        }
        if (!SendJournal(stream, query)) break;
    }
}

// The journal goes out in pieces of about kChunkBytes, from one copy that
// only one reply at a time holds.
bool Daemon::SendJournal(wire::Stream& stream, const wire::JournalQuery& query) {
    std::lock_guard lock(m_JournalMutex);
    JournalPage page = m_Simulator->ReadJournal(query.clear);
    if (query.device != wire::kAllDevices)
        std::erase_if(page.entries,
                      [&](const JournalEntry& e) { return uint32_t(e.device) != query.device; });
    if (query.last && page.entries.size() > query.last)
        page.entries.erase(page.entries.begin(), page.entries.end() - std::ptrdiff_t(query.last));

    // The header of the whole reply, from that of an empty page.
    JournalPage empty;
    empty.dropped = page.dropped;
    std::vector<std::byte> head = wire::EncodeJournal(empty);
    size_t total = head.size();
    for (const auto& e : page.entries) total += wire::kEntryHeaderBytes + e.input.size();
    wire::Header header = wire::Decode(head.data());
    header[0] = uint32_t(total - 4);
    header[3] = uint32_t(page.entries.size());
    wire::Encode(header, head.data());
    iovec first[] = {{head.data(), wire::kHeaderBytes}};
    if (!stream.Write(first)) return false;

    JournalPage batch;
    size_t batchBytes = 0;
    auto flush = [&] {
        if (batch.entries.empty()) return true;
        std::vector<std::byte> encoded = wire::EncodeJournal(batch);
        iovec piece[] = {
            {encoded.data() + wire::kHeaderBytes, encoded.size() - wire::kHeaderBytes}};
        batch.entries.clear();
        batchBytes = 0;
        return stream.Write(piece);
    };
    for (auto& e : page.entries) {
        batchBytes += wire::kEntryHeaderBytes + e.input.size();
        batch.entries.push_back(std::move(e));
        if (batchBytes >= kChunkBytes && !flush()) return false;
    }
    return flush();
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

// Takes one connection from a listening socket: served on a thread of its
// own, or refused when the daemon serves its most already or cannot start
// a thread.
void Daemon::Accept(int listener, int device) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && m_Spare >= 0) {
        // Out of descriptors: the spare one makes room to take the
        // connection off the queue and refuse it, so the socket does not
        // stay readable.
        ::close(m_Spare);
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) Refuse(fd);
        m_Spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (!m_SaidNoDescriptors) Complain("out of file descriptors: connections are refused");
        m_SaidNoDescriptors = true;
        return;
    }
    if (fd < 0) {
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
            Complain(SystemError("accept", errno));
            // Whatever it is, it is not retried at once.
            ::poll(nullptr, 0, 100);
        }
        return;
    }
    m_SaidNoDescriptors = false;
    Reap(false);
    if (m_Connections.size() >= m_Limits.connections) {
        if (!m_SaidFull)
            Complain("serving " + std::to_string(m_Connections.size()) +
                     " connections, the most it serves at once: further ones are refused");
        m_SaidFull = true;
        Refuse(fd);
        return;
    }
    m_SaidFull = false;
    timeval idle{m_Limits.idleSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
    auto& c = m_Connections.emplace_back();
    c.fd = fd;
    c.device = device;
    try {
        c.thread = std::thread([this, &c] { Serve(c); });
    } catch (const std::system_error& e) {
        m_Connections.pop_back();
        Refuse(fd);
        Complain(std::string("cannot start a thread, a connection is refused: ") + e.what());
    }
}

int Daemon::Run(const std::string& directory, int signals) {
    std::string error;
    if (!PrepareDirectory(directory, error)) {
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
        if (m_Simulator->StateOf(n) == DeviceState::Missing) continue;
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
    m_Spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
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
            if (polls[i].revents & POLLIN) Accept(polls[i].fd, devices[i]);
        }
    }
    closeAll();
    Reap(true);
    if (m_Spare >= 0) ::close(m_Spare);
    return 0;
}

}  // namespace

int RunDaemon(const std::string& fabricPath, const std::string& directory, size_t journalEntries,
              const DaemonLimits& limits) {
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
    int code = Daemon(simulator, limits).Run(directory, signals);
    ::close(signals);
    return code;
}

}  // namespace sim
