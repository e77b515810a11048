// pmrport-sim end to end: a child process serving a fabric on real sockets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/device/socket_provider.h"
#include "platform/device/wire.h"
#include "sim/request_names.h"
#include "tests/sim/sim_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using simtest::Bytes;

// Everything a pipe gives within the time, up to a line holding `until` (or its end).
std::string ReadUntil(int fd, std::string_view until, int milliseconds = 10000) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (until.empty() || text.find(until) == std::string::npos) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           end - std::chrono::steady_clock::now())
                           .count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

class Daemon : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pmrsim-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_Sockets = m_Root + "/sockets";
    }

    void TearDown() override {
        if (m_Pid > 0) Stop(SIGKILL);
        for (int fd : {m_Out, m_Err})
            if (fd >= 0) ::close(fd);
        fs::remove_all(m_Root);
    }

    // Starts the daemon on a fabric; true once it says it serves.
    bool Start(std::string_view fabric) {
        std::string path = m_Root + "/fabric.json";
        std::ofstream(path) << fabric;
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::string exe = PMRPORT_SIM_EXE;
        std::vector<std::string> args{exe, "--fabric", path, "--dir", m_Sockets};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = ::posix_spawn(&m_Pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_Out = out[0];
        m_Err = err[0];
        if (rc != 0) {
            m_Pid = -1;
            return false;
        }
        return ReadUntil(m_Out, "\n").starts_with("pmrport-sim: serving");
    }

    // Sends a signal and waits for the exit; the exit code, or -1.
    int Stop(int signal = SIGTERM) {
        ::kill(m_Pid, signal);
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        m_Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::shared_ptr<dev::Provider> Provider() {
        std::string error;
        auto provider = dev::ProviderFromSpec("socket:" + m_Sockets, error);
        EXPECT_TRUE(provider) << error;
        return provider;
    }

    // A raw connection to a device socket.
    int Connect(int n) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = dev::SocketPath(m_Sockets, n);
        std::strcpy(address.sun_path, path.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    std::string m_Root;
    std::string m_Sockets;
    pid_t m_Pid = -1;
    int m_Out = -1;
    int m_Err = -1;
};

struct Call {
    const char* name;
    int device;
    uint32_t code;
    std::vector<std::byte> input;
    size_t outputCapacity;
    size_t dataSize;
};

TEST_F(Daemon, AnswersOverTheSocketAsInProcess) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto local = simtest::MakeSimulator(simtest::kFabric);
    auto provider = Provider();
    auto inquiry = simtest::PassThroughRecord(0xEF, 0x00010000, 0, 256, {0x12, 0, 0, 0, 0xFF, 0});
    auto reportLuns =
        simtest::PassThroughRecord(0xEF, 0, 0, 8192, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0});
    std::vector<Call> calls{
        {"GetLocation", 0, sim::kGetLocation, {}, 8, 0},
        {"GetIdentity", 0, sim::kGetIdentity, {}, 28, 0},
        {"GetNodeList", 0, sim::kGetNodeList, {}, 8192, 0},
        {"NodeListTooSmall", 0, sim::kGetNodeList, {}, 40, 0},
        {"Inquiry", 0, sim::kScsiPassThrough, inquiry, 76, 256},
        {"ReportLuns", 0, sim::kScsiPassThrough, reportLuns, 76, 8192},
        {"ReadMemory", 0, sim::kReadMemory, Bytes("FC000000 03000000"), 12, 0},
        {"Firmware", 0, sim::kDownloadFirmware, std::vector<std::byte>(100000), 80, 0},
        {"UnknownCode", 0, 0x230830, {}, 0, 0},
        {"ForcedError", 3, sim::kGetLocation, {}, 8, 0},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        uint32_t error = 0;
        ASSERT_EQ(local->Open(c.device), 0u);
        auto channel = provider->Open(c.device, error);
        ASSERT_TRUE(channel) << error;
        std::vector<std::byte> outLocal(c.outputCapacity, std::byte{0xEE}), out = outLocal;
        std::vector<std::byte> dataLocal(c.dataSize, std::byte{0xEE}), data = dataLocal;
        dev::IoResult expected = local->Control(c.device, c.code, c.input, outLocal, dataLocal);
        dev::IoResult got = channel->Control(c.code, c.input, out, data);
        EXPECT_EQ(got.ok, expected.ok);
        EXPECT_EQ(got.bytesReturned, expected.bytesReturned);
        EXPECT_EQ(got.error, expected.error);
        EXPECT_EQ(out, outLocal);
        EXPECT_EQ(data, dataLocal);
    }
}

TEST_F(Daemon, BusyAndMissingDevicesAndOwnerOnlySockets) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    EXPECT_FALSE(provider->Open(1, error));
    EXPECT_EQ(error, dev::kBusy);
    EXPECT_FALSE(provider->Open(2, error));
    EXPECT_EQ(error, dev::kFileNotFound);
    EXPECT_FALSE(provider->Open(4, error));
    EXPECT_EQ(error, dev::kFileNotFound);

    struct stat st {};
    ASSERT_EQ(::stat(m_Sockets.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (int n : {0, 1, 3}) {
        ASSERT_EQ(::stat(dev::SocketPath(m_Sockets, n).c_str(), &st), 0) << n;
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(fs::exists(dev::SocketPath(m_Sockets, 2)));
}

TEST_F(Daemon, ServesClientsAtOnceOnOneFabric) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    auto first = provider->Open(0, error);
    auto second = provider->Open(0, error);
    ASSERT_TRUE(first && second);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (auto* channel : {first.get(), second.get()}) {
        threads.emplace_back([channel, &failures] {
            std::vector<std::byte> out(8);
            for (int i = 0; i < 200; ++i)
                if (!channel->Control(sim::kGetLocation, {}, out, {}).ok) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // What one client binds, the other sees.
    auto record = Bytes("20000021 3D2B1A37 0000000000000000 E8000000 07 00 00 00");
    ASSERT_TRUE(first->Control(sim::kBindTarget, record, {}, {}).ok);
    std::vector<std::byte> list(8192);
    ASSERT_TRUE(second->Control(sim::kGetNodeList, {}, list, {}).ok);
    EXPECT_EQ(list[61], std::byte{1});
}

// Writes a frame made of u32 fields and raw bytes; reads the 24-byte reply header.
dev::wire::Header Exchange(int fd, std::vector<uint32_t> fields, size_t extra = 0) {
    std::vector<std::byte> frame(fields.size() * 4 + extra);
    for (size_t i = 0; i < fields.size(); ++i)
        for (int b = 0; b < 4; ++b) frame[i * 4 + b] = std::byte(fields[i] >> (8 * b));
    EXPECT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    std::byte header[dev::wire::kHeaderBytes];
    EXPECT_EQ(::recv(fd, header, sizeof header, MSG_WAITALL), ssize_t(sizeof header));
    return dev::wire::Decode(header);
}

TEST_F(Daemon, GarbledFramesGetAnErrorAndTheDaemonCarriesOn) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    auto bystander = provider->Open(0, error);
    ASSERT_TRUE(bystander);

    int fd = Connect(0);
    // A request before the open.
    auto reply = Exchange(fd, {20, 2, sim::kRescan, 0, 0, 0});
    EXPECT_EQ(reply[1], 0u);
    EXPECT_EQ(reply[2], dev::kInvalidParameter);
    EXPECT_EQ(Exchange(fd, {20, 1, 0, 0, 0, 0})[1], 1u);  // the open
    // An unknown operation, then sizes that do not add up: answered, connection kept.
    EXPECT_EQ(Exchange(fd, {20, 9, 0, 0, 0, 0})[2], dev::kInvalidParameter);
    EXPECT_EQ(Exchange(fd, {24, 2, sim::kResetBus, 0, 8, 0}, 4)[2], dev::kInvalidParameter);
    EXPECT_EQ(Exchange(fd, {20, 2, sim::kGetLocation, 0x7FFFFFFF, 0, 0})[2],
              dev::kInvalidParameter);
    reply = Exchange(fd, {20, 2, sim::kGetLocation, 8, 0, 0});
    EXPECT_EQ(reply[1], 1u);
    std::byte location[8];
    EXPECT_EQ(::recv(fd, location, sizeof location, MSG_WAITALL), 8);
    // An oversized frame: answered, then the connection is closed.
    EXPECT_EQ(Exchange(fd, {0x7FFFFFF0, 2, sim::kRescan, 0, 0, 0})[2], dev::kInvalidParameter);
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);

    std::vector<std::byte> out(8);
    EXPECT_TRUE(bystander->Control(sim::kGetLocation, {}, out, {}).ok);
    auto again = provider->Open(0, error);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Control(sim::kGetLocation, {}, out, {}).ok);
}

TEST_F(Daemon, StopsOnSigtermAndRemovesItsSockets) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    auto channel = provider->Open(0, error);  // a client still connected
    ASSERT_TRUE(channel);
    EXPECT_EQ(Stop(SIGTERM), 0);
    for (int n : {0, 1, 3}) EXPECT_FALSE(fs::exists(dev::SocketPath(m_Sockets, n))) << n;
    std::vector<std::byte> out(8);
    dev::IoResult r = channel->Control(sim::kGetLocation, {}, out, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, dev::kGenFailure);
    EXPECT_FALSE(provider->Open(0, error));
    EXPECT_EQ(error, dev::kFileNotFound);
}

TEST_F(Daemon, RefusesABadFabricWithPlaceAndReason) {
    EXPECT_FALSE(Start("{\"devices\": [{\"number\": 0, \"bus\": \"one\"}]}"));
    EXPECT_EQ(Stop(0), 2);
    EXPECT_EQ(ReadUntil(m_Err, ""), "pmrport-sim: " + m_Root +
                                        "/fabric.json: /devices/0/bus: expected a number or a "
                                        "\"0x...\" hexadecimal string\n");
}

TEST_F(Daemon, ReplacesADeadSocketButNotALiveDaemon) {
    fs::create_directories(m_Sockets);
    // A socket file nobody listens on, as a crashed daemon leaves it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, dev::SocketPath(m_Sockets, 0).c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(Start(simtest::kFabric));

    // A second daemon on the same directory refuses to start.
    pid_t first = m_Pid;
    int firstOut = m_Out, firstErr = m_Err;
    EXPECT_FALSE(Start(simtest::kFabric));
    EXPECT_EQ(Stop(0), 2);
    EXPECT_NE(ReadUntil(m_Err, "").find("another daemon is serving this socket"),
              std::string::npos);
    ::close(m_Out);
    ::close(m_Err);
    m_Pid = first;
    m_Out = firstOut;
    m_Err = firstErr;
    uint32_t error = 0;
    EXPECT_TRUE(Provider()->Open(0, error));
}

}  // namespace
