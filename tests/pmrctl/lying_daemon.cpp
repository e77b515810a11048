/*
 * Listens on a Unix stream socket and answers device requests from a simulator, letting a caller's
 * function alter the answers to control requests. One thread accepts, and each accepted connection
 * gets its own thread, which reads a request, runs it on the shared simulator, applies the
 * alteration and writes the reply. The mutex guards the list of open connection sockets, which the
 * destructor needs to wake the serving threads. Threads are joined before the object goes because
 * they use its members.
 */
#include "tests/pmrctl/lying_daemon.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "platform/device/socket_provider.h"
#include "platform/device/wire.h"
#include "sim/simulator.h"

namespace wire = dev::wire;

LyingDaemon::LyingDaemon(std::string_view fabric, const std::string& directory, Tamper tamper)
    : m_Tamper(std::move(tamper)) {
    sim::Fabric parsed;
    std::string error;
    // A fabric that does not parse leaves no listener and no thread, so the destructor has nothing
    // to stop.
    if (!sim::ParseFabric(fabric, "lying daemon", parsed, error)) return;
    m_Simulator = std::make_shared<sim::Simulator>(std::move(parsed));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, dev::DeviceSocketPath(directory).c_str(),
                 sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    m_Listeners.push_back(fd);
    m_Acceptors.emplace_back([this, fd] { Accept(fd); });
}

LyingDaemon::~LyingDaemon() {
    m_Stopping = true;
    // Shutting a listener down makes its blocked accept fail, which ends that thread. Once the
    // acceptors are joined, no connection or server thread can be added behind the steps below.
    for (int fd : m_Listeners) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : m_Acceptors) t.join();
    for (int fd : m_Listeners) ::close(fd);
    {
        std::lock_guard lock(m_Mutex);
        for (int fd : m_Connections) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : m_Servers) t.join();
}

void LyingDaemon::Accept(int listener) {
    while (!m_Stopping) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::lock_guard lock(m_Mutex);
        m_Connections.push_back(fd);
        m_Servers.emplace_back([this, fd] { Serve(fd); });
    }
}

void LyingDaemon::Serve(int fd) {
    wire::Stream stream(fd);
    // Leaves the list before the stream closes the socket.
    struct Leave {
        LyingDaemon& daemon;
        int fd;
        ~Leave() {
            std::lock_guard lock(daemon.m_Mutex);
            std::erase(daemon.m_Connections, fd);
        }
    } leave{*this, fd};
    std::byte bytes[wire::kRequestBytes];
    std::vector<std::byte> body;
    std::map<int, int> opens;
    while (stream.Read(bytes)) {
        auto [size, op, code, outCapacity, inSize, dataSize, number] = wire::DecodeRequest(bytes);
        const int device = int(number);
        // The lower bound is tested first because the unsigned subtraction would wrap for a
        // smaller size.
        if (size < wire::kRequestBody || size - wire::kRequestBody > wire::kMaxPayload) break;
        body.assign(size - wire::kRequestBody, std::byte{0});
        if (!stream.Read(body)) break;
        Reply reply;
        if (op == wire::kOpClose) {
            // A close gets no reply, and one without a matching open on this connection is
            // ignored.
            if (opens[device] > 0) {
                --opens[device];
                m_Simulator->Close(device);
            }
            continue;
        }
        if (op == wire::kOpOpen) {
            reply.error = m_Simulator->Open(device);
            reply.ok = reply.error == 0;
            if (reply.ok) ++opens[device];
            reply.bytesReturned = 0;
        } else {
            // The sum is taken in 64 bits so that large lengths cannot wrap into a match.
            if (uint64_t(inSize) + dataSize != body.size() || outCapacity > wire::kMaxPayload)
                break;
            reply.out.assign(outCapacity, std::byte{0});
            reply.data.assign(body.begin() + inSize, body.end());
            dev::IoResult result = m_Simulator->Control(device, code, std::span(body).first(inSize),
                                                        reply.out, reply.data);
            reply.ok = result.ok;
            reply.error = result.error;
            reply.bytesReturned = result.bytesReturned;
            reply.out.resize(result.ok ? std::min<size_t>(result.bytesReturned, outCapacity) : 0);
            if (!result.ok) reply.data.clear();
            // The lengths below come from the altered vectors, so the framing still fits the bytes
            // sent: cleared output with bytesReturned 8192 goes out as 0 output bytes that claim
            // 8192.
            m_Tamper(code, reply);
        }
        std::byte header[wire::kHeaderBytes];
        wire::Encode({uint32_t(wire::kHeaderBody + reply.out.size() + reply.data.size()),
                      reply.ok ? 1u : 0u, reply.error, reply.bytesReturned,
                      uint32_t(reply.out.size()), uint32_t(reply.data.size())},
                     header);
        iovec pieces[] = {{header, sizeof header},
                          {reply.out.data(), reply.out.size()},
                          {reply.data.data(), reply.data.size()}};
        if (!stream.Write(pieces)) break;
    }
    // A peer that leaves without closing would otherwise keep its devices open in the simulator.
    for (auto [device, count] : opens)
        for (int i = 0; i < count; ++i) m_Simulator->Close(device);
}
