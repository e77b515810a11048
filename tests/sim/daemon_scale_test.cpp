// pmrport-sim at the size of a fleet: one client with every device open, clients
// side by side, a daemon restarted or stopped under a running client.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "driver/records.h"
#include "tests/sim/daemon_fixture.h"
#include "tests/sim/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// `count` devices, device n at bus 1, slot n.
std::string FleetFabric(int count) {
    std::string json = R"({"devices": [)";
    for (int n = 0; n < count; ++n)
        json += (n ? "," : "") + std::string(R"({"number": )") + std::to_string(n) +
                R"(, "bus": 1, "slot": )" + std::to_string(n) + "}";
    return json + "]}";
}

// Opens devices [0, count) on one provider and asks each its location; the
// devices whose answer was their own slot.
int OpenAndLocate(dev::Provider& provider, int count,
                  std::vector<std::unique_ptr<dev::Channel>>& channels) {
    int answered = 0;
    for (int n = 0; n < count; ++n) {
        uint32_t error = 0;
        auto channel = provider.Open(n, error);
        if (!channel) continue;
        channels.push_back(std::move(channel));
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        std::vector<std::byte> out(8);
        if (channels[i]->Control(driver::kGetLocation, {}, out, {}).ok &&
            out[4] == std::byte(i & 0xFF) && out[5] == std::byte(i >> 8))
            ++answered;
    }
    return answered;
}

// The request bound for the providers made while it lives.
class TimeoutSetting {
  public:
    explicit TimeoutSetting(const char* seconds) { ::setenv("PMRPORT_TIMEOUT", seconds, 1); }
    ~TimeoutSetting() { ::unsetenv("PMRPORT_TIMEOUT"); }
};

TEST_F(Daemon, OneClientIsServedWithEveryDeviceOfA1024DeviceFabricOpen) {
    // One client is one connection, whatever it opens: a cap of one serves it.
    ASSERT_TRUE(Start(FleetFabric(1024), {"--max-connections", "1"}));
    auto provider = Provider();
    std::vector<std::unique_ptr<dev::Channel>> channels;
    EXPECT_EQ(OpenAndLocate(*provider, 1024, channels), 1024);
    // A second client is past the cap: refused as a driver that cannot be reached.
    uint32_t error = 0;
    EXPECT_FALSE(Provider()->Open(0, error));
    EXPECT_EQ(error, dev::kNotReady);
    // Every open is journaled, and every close once the client lets go (its
    // connection ends too, which makes room for the journal's reader).
    channels.clear();
    provider.reset();
    sim::JournalPage page;
    for (int i = 0; i < 300; ++i) {
        std::string message;
        page = {};
        if (sim::ReadDaemonJournal(m_Sockets, {}, page, message) && page.entries.size() >= 3 * 1024)
            break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(page.entries.size(), 3u * 1024);
    EXPECT_EQ(page.entries.back().kind, sim::JournalEntry::Kind::Close);
}

TEST_F(Daemon, TwoClientsAtOnceWith128DevicesEach) {
    ASSERT_TRUE(Start(FleetFabric(128), {"--max-connections", "3"}));
    int answered[2] = {0, 0};
    std::vector<std::thread> clients;
    for (int& count : answered)
        clients.emplace_back([&] {
            auto provider = Provider();
            std::vector<std::unique_ptr<dev::Channel>> channels;
            for (int round = 0; round < 5; ++round) {
                channels.clear();
                count = OpenAndLocate(*provider, 128, channels);
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(answered[0], 128);
    EXPECT_EQ(answered[1], 128);
}

TEST_F(Daemon, ARestartedDaemonIsReachedAgainByTheNextRequest) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    auto channel = provider->Open(0, error);
    ASSERT_TRUE(channel) << error;
    std::vector<std::byte> out(8);
    ASSERT_TRUE(channel->Control(driver::kGetLocation, {}, out, {}).ok);

    ASSERT_EQ(Stop(SIGTERM), 0);
    const auto before = Clock::now();
    EXPECT_EQ(channel->Control(driver::kGetLocation, {}, out, {}).error, dev::kNotReady);
    EXPECT_LT(Clock::now() - before, 1s) << "no daemon is said at once";

    ASSERT_TRUE(Start(simtest::kFabric));
    dev::IoResult again = channel->Control(driver::kGetLocation, {}, out, {});
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(simtest::Hex(out), "01 00 00 00 04 00 00 00");
    // The new daemon saw the device opened again, then the request.
    auto entries = ReadJournal().entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, sim::JournalEntry::Kind::Open);
    EXPECT_EQ(entries[1].code, driver::kGetLocation);
}

TEST_F(Daemon, AStoppedDaemonCostsOneBoundThenFailsAtOnce) {
    TimeoutSetting bound("0.5");
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    auto channel = provider->Open(0, error);
    ASSERT_TRUE(channel) << error;
    ASSERT_EQ(::kill(m_Daemon->Pid(), SIGSTOP), 0);
    std::vector<std::byte> out(8);

    auto start = Clock::now();
    EXPECT_EQ(channel->Control(driver::kGetLocation, {}, out, {}).error, dev::kTimeout);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 450ms);
    EXPECT_LT(waited, 3s);
    // While it stays silent, the next ones do not wait again.
    start = Clock::now();
    EXPECT_FALSE(provider->Open(3, error));
    EXPECT_EQ(error, dev::kTimeout);
    EXPECT_LT(Clock::now() - start, 200ms);

    ASSERT_EQ(::kill(m_Daemon->Pid(), SIGCONT), 0);
    std::this_thread::sleep_for(600ms);
    dev::IoResult again = channel->Control(driver::kGetLocation, {}, out, {});
    EXPECT_TRUE(again.ok) << again.error;
}

// A folder above the sockets' directory that others can write in would let
// them replace the directory, whatever its own mode.
TEST_F(Daemon, RefusesADirectoryInAFolderOthersCanWrite) {
    const std::string open = m_Root + "/open";
    fs::create_directories(open + "/sockets");
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((open + "/sockets").c_str(), 0700), 0);
    m_Sockets = open + "/sockets";
    ASSERT_FALSE(Start(simtest::kFabric)) << "a daemon serves below a folder others can write";
    EXPECT_EQ(Stop(0), 2);
    const std::string errors = m_Daemon->Errors();
    EXPECT_NE(errors.find("pmrport-sim: " + open + ": others can write in it (mode 0777)"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(dev::DeviceSocketPath(m_Sockets)));
    // Sticky, as /tmp is: others cannot replace what is not theirs.
    ASSERT_EQ(::chmod(open.c_str(), 01777), 0);
    EXPECT_TRUE(Start(simtest::kFabric)) << m_Daemon->Errors();
}

}  // namespace
