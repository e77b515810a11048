#include "sim/daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/device/socket_provider.h"
#include "platform/device/wire.h"
#include "sim/daemon_budget.h"
#include "sim/daemon_directory.h"
#include "sim/journal_wire.h"
#include "sim/simulator.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kChunkBytes = 64 * 1024;
constexpr uint32_t kNotEnoughMemory = 8;
constexpr auto kSweepEvery = 250ms;
const dev::IoResult kGarbled{false, 0, dev::kInvalidParameter};

void Complain(const std::string& what) {
    std::fprintf(stderr, "pmrport-sim: %s\n", what.c_str());
}

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Refuses a connection: one reply saying the driver cannot be reached, sent
// without waiting, as the peer may not read.
void Refuse(int fd) {
    std::byte header[wire::kHeaderBytes];
    wire::Encode({wire::kHeaderBody, 0, dev::kNotReady, 0, 0, 0}, header);
    [[maybe_unused]] ssize_t sent = ::send(fd, header, sizeof header, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

// Lets go of a buffer that grew for one large request.
void Trim(std::vector<std::byte>& buffer) {
    if (buffer.capacity() > kChunkBytes) std::vector<std::byte>().swap(buffer);
}

// A copy of the journal that replies under way share, its bytes held in the
// budget while it lives.
struct Snapshot {
    Snapshot(JournalPage p, size_t b, Budget& from) : page(std::move(p)), bytes(b), budget(from) {}
    ~Snapshot() { budget.Give(bytes); }
    JournalPage page;
    size_t bytes;
    Budget& budget;
};

// The entries of a snapshot a journal reply has still to send.
struct JournalReply {
    std::shared_ptr<const Snapshot> snapshot;
    uint32_t device;  // wire::kAllDevices, or only this one's
    size_t next;
    size_t left;
    size_t inputSent = 0;     // of the entry `next`
    bool fieldsSent = false;  // of the entry `next`
};

// One client: a connection to the device socket or to the control socket.
struct Connection {
    int fd = -1;
    bool control = false;
    uint32_t events = 0;                    // registered with epoll
    std::vector<std::byte> in;              // received, not yet taken into a frame
    size_t inBegin = 0;                     //
    std::byte head[wire::kRequestBytes]{};  // the frame under way
    size_t headGot = 0;
    size_t bodySize = 0;
    size_t bodyGot = 0;
    bool skipping = false;  // no room for the body: it is read and dropped
    std::vector<std::byte> body;
    size_t bodyHeld = 0;
    std::vector<std::byte> out;  // replies not yet sent
    size_t outBegin = 0;
    size_t outHeld = 0;
    std::optional<JournalReply> journal;
    Clock::time_point deadline;          // the frame, the reply or the silence ends by then
    bool ending = false;                 // closed once its replies are sent
    bool ended = false;                  // the peer sent its last byte
    std::map<uint32_t, uint32_t> opens;  // device: opens not closed

    size_t HeadBytes() const { return control ? wire::kHeaderBytes : wire::kRequestBytes; }
    size_t HeadBody() const { return control ? wire::kHeaderBody : wire::kRequestBody; }
    bool Sending() const { return outBegin < out.size() || journal; }
};

class Daemon {
  public:
    Daemon(std::shared_ptr<Simulator> simulator, const DaemonLimits& limits)
        : m_Simulator(std::move(simulator)),
          m_Limits(limits),
          m_Idle(std::chrono::seconds(limits.idleSeconds)),
          m_Budget(limits.inFlightBytes),
          m_Scratch(kChunkBytes) {}

    int Run(const std::string& directory, int signals);

  private:
    void Accept(int listener, bool control);
    void Receive(Connection& c);
    void Progress(Connection& c);
    size_t Consume(Connection& c, std::span<const std::byte> bytes);
    bool StartBody(Connection& c);
    void Dispatch(Connection& c);
    void ServeDevice(Connection& c, const wire::Request& request);
    void ServeControl(Connection& c, const wire::Header& header);
    void StartJournal(Connection& c, const wire::JournalQuery& query);
    void Pump(Connection& c);
    void QueueReply(Connection& c, const dev::IoResult& result, std::span<const std::byte> out,
                    std::span<const std::byte> data);
    bool Flush(Connection& c);
    void Watch(Connection& c);
    void Drop(int fd);
    void Sweep();

    std::shared_ptr<Simulator> m_Simulator;
    DaemonLimits m_Limits;
    Clock::duration m_Idle;
    Budget m_Budget;
    std::vector<std::byte> m_Scratch;  // what one receive takes
    int m_Epoll = -1;
    std::unordered_map<int, std::unique_ptr<Connection>> m_Connections;  // by descriptor
    uint64_t m_Version = 0;  // one more for each change of the journal
    std::weak_ptr<const Snapshot> m_Cached;
    uint64_t m_CachedVersion = 0;
    int m_Spare = -1;  // kept to accept and refuse when out of descriptors
    bool m_SaidFull = false;
    bool m_SaidNoDescriptors = false;
};

void Daemon::QueueReply(Connection& c, const dev::IoResult& result, std::span<const std::byte> out,
                        std::span<const std::byte> data) {
    if (!c.Sending()) c.deadline = Clock::now() + m_Idle;
    std::byte header[wire::kHeaderBytes];
    wire::Encode({uint32_t(wire::kHeaderBody + out.size() + data.size()), result.ok ? 1u : 0u,
                  result.ok ? 0u : result.error, result.bytesReturned, uint32_t(out.size()),
                  uint32_t(data.size())},
                 header);
    const size_t bytes = sizeof header + out.size() + data.size();
    c.out.reserve(c.out.size() + bytes);
    c.out.insert(c.out.end(), header, header + sizeof header);
    c.out.insert(c.out.end(), out.begin(), out.end());
    c.out.insert(c.out.end(), data.begin(), data.end());
    m_Budget.Charge(bytes);
    c.outHeld += bytes;
}

// Takes bytes into the frame under way, and serves each frame once it is
// whole; stops while replies wait to be sent. Returns the bytes taken.
size_t Daemon::Consume(Connection& c, std::span<const std::byte> bytes) {
    size_t at = 0;
    while (at < bytes.size() && !c.Sending() && !c.ending) {
        if (c.headGot < c.HeadBytes()) {
            // A frame must arrive whole within the timeout.
            if (c.headGot == 0) c.deadline = Clock::now() + m_Idle;
            size_t take = std::min(bytes.size() - at, c.HeadBytes() - c.headGot);
            std::memcpy(c.head + c.headGot, bytes.data() + at, take);
            c.headGot += take;
            at += take;
            if (c.headGot < c.HeadBytes() || !StartBody(c)) continue;
        } else {
            size_t take = std::min(bytes.size() - at, c.bodySize - c.bodyGot);
            // A body is held as it arrives, each piece from the budget first,
            // so that a size declared but not sent holds no memory. A journal
            // request has no body: whatever is there is dropped.
            if (!c.control && !c.skipping && m_Budget.Take(take)) {
                if (c.body.capacity() < c.bodyGot + take)
                    c.body.reserve(
                        std::min(c.bodySize, std::max(c.bodyGot + take, 2 * c.body.capacity())));
                c.body.insert(c.body.end(), bytes.begin() + at, bytes.begin() + at + take);
                c.bodyHeld += take;
            } else if (!c.control) {
                c.skipping = true;
            }
            c.bodyGot += take;
            at += take;
        }
        if (c.headGot == c.HeadBytes() && c.bodyGot == c.bodySize) {
            Dispatch(c);
            c.headGot = 0;
            if (!c.Sending()) c.deadline = Clock::now() + m_Idle;
        }
    }
    return at;
}

// The header is whole: the body it declares, or false when the frame
// boundary is lost (answered, then the connection ends).
bool Daemon::StartBody(Connection& c) {
    const uint32_t size = wire::Decode(c.head)[0];
    if (size < c.HeadBody() || size - c.HeadBody() > wire::kMaxPayload) {
        QueueReply(c, kGarbled, {}, {});
        c.ending = true;
        c.headGot = 0;
        return false;
    }
    c.bodySize = size - c.HeadBody();
    c.bodyGot = 0;
    c.skipping = false;
    c.body.clear();
    return true;
}

void Daemon::Dispatch(Connection& c) {
    if (c.control)
        ServeControl(c, wire::Decode(c.head));
    else
        ServeDevice(c, wire::DecodeRequest(c.head));
    m_Budget.Give(c.bodyHeld);
    c.bodyHeld = 0;
    c.body.clear();
    Trim(c.body);
}

void Daemon::ServeDevice(Connection& c, const wire::Request& request) {
    auto [size, op, code, outCapacity, inSize, dataSize, device] = request;
    const size_t body = c.bodySize;
    if (op == wire::kOpClose) {
        // Never answered; a close of a device not open here is dropped.
        auto open = c.opens.find(device);
        if (body != 0 || open == c.opens.end()) return;
        m_Simulator->Close(int(device));
        ++m_Version;
        if (--open->second == 0) c.opens.erase(open);
        return;
    }
    if (c.skipping) return QueueReply(c, {false, 0, kNotEnoughMemory}, {}, {});
    if (op == wire::kOpOpen && body == 0) {
        const uint32_t error =
            device > INT32_MAX ? dev::kFileNotFound : m_Simulator->Open(int(device));
        ++m_Version;
        if (error == 0) ++c.opens[device];
        return QueueReply(c, {error == 0, 0, error}, {}, {});
    }
    if (op != wire::kOpControl || !c.opens.contains(device) ||
        uint64_t(inSize) + dataSize != body || outCapacity > wire::kMaxPayload)
        return QueueReply(c, kGarbled, {}, {});
    if (!m_Budget.Take(outCapacity)) return QueueReply(c, {false, 0, kNotEnoughMemory}, {}, {});
    std::vector<std::byte> out(outCapacity);
    auto in = std::span<const std::byte>(c.body).first(inSize);
    auto data = std::span(c.body).subspan(inSize, dataSize);
    dev::IoResult result = m_Simulator->Control(int(device), code, in, out, data);
    ++m_Version;
    size_t outBytes = result.ok ? std::min<size_t>(result.bytesReturned, outCapacity) : 0;
    m_Budget.Give(outCapacity);
    QueueReply(c, result, std::span(out).first(outBytes),
               result.ok ? data : std::span<std::byte>());
}

void Daemon::ServeControl(Connection& c, const wire::Header& header) {
    wire::JournalQuery query;
    if (!wire::DecodeQuery(header, query)) return QueueReply(c, kGarbled, {}, {});
    StartJournal(c, query);
}

// A journal reply: its header now, its entries as the reader takes them,
// from one copy that every reader of the same journal shares.
void Daemon::StartJournal(Connection& c, const wire::JournalQuery& query) {
    std::shared_ptr<const Snapshot> snapshot;
    if (!query.clear && m_CachedVersion == m_Version) snapshot = m_Cached.lock();
    if (!snapshot) {
        JournalPage page = m_Simulator->ReadJournal(query.clear);
        if (query.clear) ++m_Version;
        size_t bytes = 0;
        for (const JournalEntry& e : page.entries) bytes += sizeof e + e.input.size();
        if (!m_Budget.Take(bytes)) return QueueReply(c, {false, 0, kNotEnoughMemory}, {}, {});
        snapshot = std::make_shared<const Snapshot>(std::move(page), bytes, m_Budget);
        if (!query.clear) {
            m_Cached = snapshot;
            m_CachedVersion = m_Version;
        }
    }
    const auto& entries = snapshot->page.entries;
    auto picked = [&](const JournalEntry& e) {
        return query.device == wire::kAllDevices || uint32_t(e.device) == query.device;
    };
    size_t count = 0;
    for (const JournalEntry& e : entries) count += picked(e) ? 1 : 0;
    size_t first = 0;
    if (query.last && count > query.last) {
        for (size_t skip = count - query.last; skip; ++first)
            if (picked(entries[first])) --skip;
        count = query.last;
    }
    size_t entryBytes = 0;
    for (size_t i = first; i < entries.size(); ++i)
        if (picked(entries[i])) entryBytes += wire::EntryBytes(entries[i]);
    if (!c.Sending()) c.deadline = Clock::now() + m_Idle;
    std::vector<std::byte> head =
        wire::EncodeJournalHead(count, entryBytes, snapshot->page.dropped);
    c.out.insert(c.out.end(), head.begin(), head.end());
    m_Budget.Charge(head.size());
    c.outHeld += head.size();
    if (count) c.journal = JournalReply{snapshot, query.device, first, count};
}

// More of a journal reply, about a chunk, once the last went out; a large
// input goes in pieces too, so that a reader holds no more than a chunk.
void Daemon::Pump(Connection& c) {
    if (!c.journal) return;
    JournalReply& reply = *c.journal;
    const auto& entries = reply.snapshot->page.entries;
    const size_t before = c.out.size();
    while (reply.left && c.out.size() - before < kChunkBytes) {
        const JournalEntry& e = entries[reply.next];
        if (reply.device != wire::kAllDevices && uint32_t(e.device) != reply.device) {
            ++reply.next;
            continue;
        }
        if (!reply.fieldsSent) wire::AppendEntryFields(c.out, e);
        reply.fieldsSent = true;
        const size_t take =
            std::min(e.input.size() - reply.inputSent, kChunkBytes - (c.out.size() - before));
        const auto input = e.input.begin() + std::ptrdiff_t(reply.inputSent);
        c.out.insert(c.out.end(), input, input + std::ptrdiff_t(take));
        reply.inputSent += take;
        if (reply.inputSent < e.input.size()) continue;
        ++reply.next;
        --reply.left;
        reply.inputSent = 0;
        reply.fieldsSent = false;
    }
    m_Budget.Charge(c.out.size() - before);
    c.outHeld += c.out.size() - before;
    if (!reply.left) c.journal.reset();
}

// Sends what is queued without waiting; false when the connection broke.
bool Daemon::Flush(Connection& c) {
    const bool wasSending = c.Sending();
    while (true) {
        if (c.outBegin == c.out.size()) {
            m_Budget.Give(c.outHeld);
            c.outHeld = 0;
            c.out.clear();
            c.outBegin = 0;
            Trim(c.out);
            Pump(c);
            if (c.out.empty()) break;
        }
        ssize_t n = ::send(c.fd, c.out.data() + c.outBegin, c.out.size() - c.outBegin,
                           MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0) return false;
        c.outBegin += size_t(n);
    }
    // A reply was taken whole: the silence starts.
    if (wasSending) c.deadline = Clock::now() + m_Idle;
    return true;
}

// Sends, then serves what was received and kept, until replies wait or
// nothing is left; ends the connection when it has no more to do.
void Daemon::Progress(Connection& c) {
    while (true) {
        if (!Flush(c)) return Drop(c.fd);
        if (c.Sending()) break;
        if (c.ending) return Drop(c.fd);
        if (c.inBegin < c.in.size()) {
            c.inBegin += Consume(c, std::span(c.in).subspan(c.inBegin));
            if (c.inBegin == c.in.size()) {
                c.in.clear();
                c.inBegin = 0;
                Trim(c.in);
            }
            continue;
        }
        // Gone, with every whole frame answered.
        if (c.ended) return Drop(c.fd);
        break;
    }
    Watch(c);
}

void Daemon::Receive(Connection& c) {
    ssize_t n = ::recv(c.fd, m_Scratch.data(), m_Scratch.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n < 0) return Drop(c.fd);
    if (n == 0) {
        c.ended = true;
    } else {
        auto received = std::span<const std::byte>(m_Scratch).first(size_t(n));
        size_t taken = Consume(c, received);
        c.in.assign(received.begin() + taken, received.end());
        c.inBegin = 0;
    }
    Progress(c);
}

// Reads while it has nothing to send, writes while it has.
void Daemon::Watch(Connection& c) {
    const uint32_t events = c.Sending() ? EPOLLOUT : EPOLLIN;
    if (events == c.events) return;
    epoll_event event{events, {.fd = c.fd}};
    ::epoll_ctl(m_Epoll, EPOLL_CTL_MOD, c.fd, &event);
    c.events = events;
}

// Closes a connection and every open it left.
void Daemon::Drop(int fd) {
    auto it = m_Connections.find(fd);
    if (it == m_Connections.end()) return;
    Connection& c = *it->second;
    ::close(c.fd);
    for (auto [device, opens] : c.opens) {
        for (uint32_t i = 0; i < opens; ++i) m_Simulator->Close(int(device));
        ++m_Version;
    }
    m_Budget.Give(c.bodyHeld + c.outHeld);
    m_Connections.erase(it);
}

// Ends the connections whose frame, reply or silence outlasted the timeout.
void Daemon::Sweep() {
    const auto now = Clock::now();
    std::vector<int> late;
    for (const auto& [fd, c] : m_Connections)
        if (now >= c->deadline) late.push_back(fd);
    for (int fd : late) Drop(fd);
}

// Takes the connections waiting on a listening socket: each served, or
// refused when the daemon serves its most clients already or has no
// descriptor for it.
void Daemon::Accept(int listener, bool control) {
    for (int taken = 0; taken < 64; ++taken) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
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
            continue;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Complain(SystemError("accept", errno));
                // Whatever it is, it is not retried at once.
                ::usleep(100000);
            }
            return;
        }
        m_SaidNoDescriptors = false;
        if (m_Connections.size() >= m_Limits.connections) {
            if (!m_SaidFull)
                Complain("serving " + std::to_string(m_Connections.size()) +
                         " clients, the most it serves at once: further ones are refused");
            m_SaidFull = true;
            Refuse(fd);
            continue;
        }
        m_SaidFull = false;
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->control = control;
        c->events = EPOLLIN;
        c->deadline = Clock::now() + m_Idle;
        epoll_event event{EPOLLIN, {.fd = fd}};
        if (::epoll_ctl(m_Epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            Complain(SystemError("epoll_ctl", errno));
            Refuse(fd);
            continue;
        }
        m_Connections.emplace(fd, std::move(c));
    }
}

int Daemon::Run(const std::string& directory, int signals) {
    std::string error;
    if (!PrepareDirectory(directory, error)) {
        Complain(error);
        return 2;
    }
    size_t served = 0;
    for (int n : m_Simulator->DeviceNumbers())
        if (m_Simulator->StateOf(n) != DeviceState::Missing) ++served;
    const std::string devicePath = dev::DeviceSocketPath(directory);
    const std::string controlPath = dev::ControlSocketPath(directory);
    const int devices = Listen(devicePath, error);
    const int control = devices < 0 ? -1 : Listen(controlPath, error);
    m_Epoll = ::epoll_create1(EPOLL_CLOEXEC);
    auto closeAll = [&] {
        for (int fd : {devices, control, m_Epoll})
            if (fd >= 0) ::close(fd);
        if (devices >= 0) ::unlink(devicePath.c_str());
        if (control >= 0) ::unlink(controlPath.c_str());
    };
    if (devices < 0 || control < 0 || m_Epoll < 0) {
        Complain(m_Epoll < 0 ? SystemError("epoll_create1", errno) : error);
        closeAll();
        return 2;
    }
    for (int fd : {signals, devices, control}) {
        epoll_event event{EPOLLIN, {.fd = fd}};
        ::epoll_ctl(m_Epoll, EPOLL_CTL_ADD, fd, &event);
    }
    m_Spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::printf("pmrport-sim: serving %zu devices in %s\n", served, directory.c_str());
    std::fflush(stdout);

    std::vector<epoll_event> ready(256);
    auto nextSweep = Clock::now() + kSweepEvery;
    bool stop = false;
    while (!stop) {
        int count = ::epoll_wait(m_Epoll, ready.data(), int(ready.size()),
                                 int(std::chrono::milliseconds(kSweepEvery).count()));
        if (count < 0 && errno != EINTR) {
            Complain(SystemError("epoll_wait", errno));
            break;
        }
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == signals) {
                stop = true;
            } else if (fd == devices || fd == control) {
                Accept(fd, fd == control);
            } else if (auto it = m_Connections.find(fd); it != m_Connections.end()) {
                Connection& c = *it->second;
                try {
                    if (ready[i].events & EPOLLERR)
                        Drop(fd);
                    else if (c.Sending())
                        Progress(c);
                    else
                        Receive(c);
                } catch (const std::exception& e) {
                    // Out of memory, most likely: this client ends, the others go on.
                    Complain(std::string("a connection ends: ") + e.what());
                    Drop(fd);
                }
            }
        }
        if (Clock::now() >= nextSweep) {
            Sweep();
            nextSweep = Clock::now() + kSweepEvery;
        }
    }
    closeAll();
    std::vector<int> all;
    for (const auto& [fd, c] : m_Connections) all.push_back(fd);
    for (int fd : all) Drop(fd);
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
    // Signals are taken from a descriptor, so they stay blocked.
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
