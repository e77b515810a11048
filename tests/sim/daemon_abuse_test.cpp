// pmrport-sim under abuse: garbled, truncated, oversized and slow frames,
// idle connections by the hundred, a descriptor limit, a limit on memory.
// The daemon stays up, bounded, and serves a well-behaved client.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "driver/records.h"
#include "tests/sim/daemon_fixture.h"
#include "tests/sim/sim_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kBody = 4u << 20;  // the largest body a frame may declare

// A field of /proc/PID/status in KiB ("VmHWM", "VmSize").
long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// User and system CPU time the process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Running, neither gone nor a zombie.
bool Alive(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
    return false;
}

// The reply a refused connection gets: error 21 (the driver cannot be
// reached), or the connection closed.
bool Refused(int fd) {
    std::byte header[dev::wire::kHeaderBytes];
    ssize_t n = ::recv(fd, header, sizeof header, MSG_DONTWAIT | MSG_WAITALL);
    if (n == 0) return true;
    if (n != ssize_t(sizeof header)) return false;
    auto reply = dev::wire::Decode(header);
    return reply[1] == 0 && reply[2] == dev::kNotReady;
}

class DaemonAbuse : public Daemon {
  protected:
    // A client that opens device 0 and asks for its location, as pmrctl
    // would; true when it was served.
    bool WellBehavedClientServed() {
        uint32_t error = 0;
        auto channel = Provider()->Open(0, error);
        if (!channel) return false;
        std::vector<std::byte> out(8);
        return channel->Control(driver::kGetLocation, {}, out, {}).ok;
    }

    // A header that declares the largest body, none of which follows.
    int Pinning() {
        int fd = Connect();
        std::byte header[dev::wire::kRequestBytes];
        dev::wire::EncodeRequest({dev::wire::kRequestBody + kBody, dev::wire::kOpControl,
                                  driver::kRescan, 0, kBody, 0, 0},
                                 header);
        ::send(fd, header, sizeof header, MSG_NOSIGNAL);
        return fd;
    }

    void CloseAll(std::vector<int>& fds) {
        for (int fd : fds) ::close(fd);
        fds.clear();
    }
};

TEST_F(DaemonAbuse, HostileClientsLeaveTheDaemonBoundedAndServing) {
    ASSERT_TRUE(Start(simtest::kFabric, {"--max-connections", "32", "--idle-timeout", "2"}));
    const pid_t pid = m_Daemon->Pid();
    std::vector<int> attackers;

    // Bodies declared and never sent.
    for (int i = 0; i < 16; ++i) attackers.push_back(Pinning());
    // Garbage, a truncated frame, an oversized one.
    int garbled = Connect();
    ::send(garbled, "this is no frame at all, just text", 34, MSG_NOSIGNAL);
    attackers.push_back(garbled);
    int truncated = Connect();
    ::send(truncated, "\x14\0\0", 3, MSG_NOSIGNAL);
    attackers.push_back(truncated);
    int oversized = Connect(kControl);
    EXPECT_EQ(Exchange(oversized, {0xFFFFFFFF, 2, 0, 0, 0, 0})[2], dev::kInvalidParameter);
    attackers.push_back(oversized);
    // A frame that arrives a byte at a time, served meanwhile.
    std::thread slow([&] {
        int fd = Connect();
        std::byte open[dev::wire::kRequestBytes];
        dev::wire::EncodeRequest({dev::wire::kRequestBody, dev::wire::kOpOpen, 0, 0, 0, 0, 0},
                                 open);
        for (std::byte b : open) {
            ::send(fd, &b, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(20ms);
        }
        std::byte reply[dev::wire::kHeaderBytes];
        EXPECT_EQ(::recv(fd, reply, sizeof reply, MSG_WAITALL), ssize_t(sizeof reply));
        EXPECT_EQ(dev::wire::Decode(reply)[1], 1u) << "the slow client was opened";
        ::close(fd);
    });
    EXPECT_TRUE(WellBehavedClientServed()) << "served among the attackers";
    slow.join();

    // Hundreds more than the daemon serves: the rest are refused at once.
    std::vector<int> flood;
    for (int i = 0; i < 300; ++i) flood.push_back(Pinning());
    std::this_thread::sleep_for(300ms);
    int refused = 0;
    for (int fd : flood) refused += Refused(fd) ? 1 : 0;
    EXPECT_GE(refused, 300 - 32);
    EXPECT_NE(m_Daemon->Errors("the most it serves at once").find("the most it serves at once"),
              std::string::npos);
    // Each pinned header would have cost 4 MiB; together they cost little.
    const long peakKiB = StatusKiB(pid, "VmHWM");
    EXPECT_LT(peakKiB, 96 * 1024) << "peak resident memory " << peakKiB << " KiB";
    std::printf("pmrport-sim peak resident memory under %zu connections: %ld KiB\n",
                attackers.size() + flood.size(), peakKiB);

    // Silent connections are closed after the idle timeout; the daemon serves again.
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(Refused(attackers.front())) << "an idle connection was closed";
    EXPECT_TRUE(WellBehavedClientServed());
    CloseAll(attackers);
    CloseAll(flood);
    EXPECT_TRUE(Alive(pid));
    EXPECT_EQ(Stop(SIGTERM), 0);
}

TEST_F(DaemonAbuse, JournalReadersThatDoNotReadShareOneCopy) {
    ASSERT_TRUE(Start(simtest::kFabric));
    const pid_t pid = m_Daemon->Pid();
    {
        // The journal's inputs at their bound: four 4 MiB firmware images.
        uint32_t error = 0;
        auto channel = Provider()->Open(0, error);
        ASSERT_TRUE(channel);
        std::vector<std::byte> image(kBody, std::byte{0x5A}), reply(80);
        for (int i = 0; i < 4; ++i) channel->Control(driver::kDownloadFirmware, image, reply, {});
    }
    const long before = StatusKiB(pid, "VmHWM");
    std::vector<int> readers;
    for (int i = 0; i < 30; ++i) {
        int fd = Connect(kControl);
        std::byte query[dev::wire::kHeaderBytes];
        dev::wire::Encode({dev::wire::kHeaderBody, 3, 0xFFFFFFFF, 0, 0, 0}, query);
        ::send(fd, query, sizeof query, MSG_NOSIGNAL);
        readers.push_back(fd);
    }
    std::this_thread::sleep_for(500ms);
    // Each reader holding copies of its own would take 30 times 16 MiB and more.
    const long grown = StatusKiB(pid, "VmHWM") - before;
    EXPECT_LT(grown, 48 * 1024) << "the readers took " << grown << " KiB";
    CloseAll(readers);
    EXPECT_EQ(ReadJournal().entries.size(), 6u) << "open, four downloads, close";
    EXPECT_EQ(Stop(SIGTERM), 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_F(DaemonAbuse, OutOfDescriptorsItRefusesWithoutSpinning) {
    // The sanitizers' own checks open descriptors (a pipe to probe memory);
    // without them they report faults that are not there.
    if (kSanitized) GTEST_SKIP() << "a sanitizer needs descriptors of its own";
    ASSERT_TRUE(Start(simtest::kFabric));
    const pid_t pid = m_Daemon->Pid();
    const rlimit few{24, 24};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &few, nullptr), 0);
    std::vector<int> clients;
    for (int i = 0; i < 40; ++i) clients.push_back(Connect());
    std::this_thread::sleep_for(300ms);
    int refused = 0;
    for (int fd : clients) refused += Refused(fd) ? 1 : 0;
    EXPECT_GT(refused, 0) << "some connections met the descriptor limit";
    // With connections still queued, a daemon that retried at once would
    // spend the whole second on it.
    const long before = CpuTicks(pid);
    std::this_thread::sleep_for(1s);
    EXPECT_LT(CpuTicks(pid) - before, sysconf(_SC_CLK_TCK) / 4) << "the daemon spins";
    CloseAll(clients);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(WellBehavedClientServed());
    EXPECT_EQ(Stop(SIGTERM), 0);
}

// Requests whose memory cannot be had end their own connections, not the daemon.
TEST_F(DaemonAbuse, RequestsWithoutMemoryEndOnlyTheirOwnConnections) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer needs the address space";
    ASSERT_TRUE(Start(simtest::kFabric));
    const pid_t pid = m_Daemon->Pid();
    // Room for a few large requests more than it holds now, not for many.
    const rlim_t room = rlim_t(StatusKiB(pid, "VmSize") + 24 * 1024) * 1024;
    const rlimit limit{room, room};
    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &limit, nullptr), 0);
    std::vector<int> clients;
    std::vector<std::byte> image(kBody, std::byte{0x5A});
    for (int i = 0; i < 12; ++i) {
        int fd = Connect();
        EXPECT_EQ(Exchange(fd, {24, dev::wire::kOpOpen, 0, 0, 0, 0, 0})[1], 1u);
        // A firmware image of the largest size, its reply left unread.
        std::byte header[dev::wire::kRequestBytes];
        dev::wire::EncodeRequest({dev::wire::kRequestBody + kBody, dev::wire::kOpControl,
                                  driver::kDownloadFirmware, dev::wire::kMaxPayload, kBody, 0, 0},
                                 header);
        ::send(fd, header, sizeof header, MSG_NOSIGNAL);
        ::send(fd, image.data(), image.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        clients.push_back(fd);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Alive(pid));
    EXPECT_TRUE(WellBehavedClientServed());
    CloseAll(clients);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(WellBehavedClientServed());
    EXPECT_EQ(Stop(SIGTERM), 0);
}

// A frame must arrive whole within the timeout: a byte now and then does not
// keep a client's place.
TEST_F(DaemonAbuse, ClientsThatDripTheirFramesLoseTheirPlace) {
    ASSERT_TRUE(Start(simtest::kFabric, {"--max-connections", "4", "--idle-timeout", "1"}));
    std::vector<int> drips;
    for (int i = 0; i < 4; ++i) drips.push_back(Connect());
    EXPECT_FALSE(WellBehavedClientServed()) << "every place is taken";
    std::byte open[dev::wire::kRequestBytes];
    dev::wire::EncodeRequest({dev::wire::kRequestBody, dev::wire::kOpOpen, 0, 0, 0, 0, 0}, open);
    // A byte every 300 ms from each: the frame is not whole after a second.
    for (int b = 0; b < 8; ++b) {
        for (int fd : drips) ::send(fd, &open[b], 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(300ms);
    }
    int closed = 0;
    for (int fd : drips) closed += Refused(fd) ? 1 : 0;
    EXPECT_EQ(closed, 4);
    EXPECT_TRUE(WellBehavedClientServed());
    CloseAll(drips);
}

// A journal reader that takes its reply slowly delays no other reader, and is
// closed once its reply has taken longer than the timeout.
TEST_F(DaemonAbuse, ASlowJournalReaderDelaysNoOtherReader) {
    ASSERT_TRUE(Start(simtest::kFabric, {"--idle-timeout", "2"}));
    {
        uint32_t error = 0;
        auto channel = Provider()->Open(0, error);
        ASSERT_TRUE(channel);
        std::vector<std::byte> image(kBody, std::byte{0x5A}), reply(80);
        for (int i = 0; i < 4; ++i) channel->Control(driver::kDownloadFirmware, image, reply, {});
    }
    int slow = Connect(kControl);
    const int small = 4096;
    ::setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::byte query[dev::wire::kHeaderBytes];
    dev::wire::Encode({dev::wire::kHeaderBody, 3, 0xFFFFFFFF, 0, 0, 0}, query);
    ::send(slow, query, sizeof query, MSG_NOSIGNAL);
    std::vector<std::byte> piece(4096);
    ASSERT_EQ(::recv(slow, piece.data(), piece.size(), MSG_WAITALL), 4096);
    // Meanwhile every other reader is answered in full.
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadJournal().entries.size(), 6u) << "open, four downloads, close";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    // The slow reader's reply outlasts the timeout: its connection ends.
    std::this_thread::sleep_for(2500ms);
    ssize_t n;
    size_t total = 0;
    while ((n = ::recv(slow, piece.data(), piece.size(), 0)) > 0) total += size_t(n);
    EXPECT_EQ(n, 0) << "closed";
    EXPECT_LT(total, size_t{16} << 20) << "not the whole journal";
    ::close(slow);
}

}  // namespace
