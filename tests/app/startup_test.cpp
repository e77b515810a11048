#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/app_shell.h"
#include "app/config_app.h"
#include "platform/instance/single_instance.h"
#include "platform/log/debug_message.h"
#include "tests/model/model_fixture.h"

namespace {

using namespace std::chrono_literals;

// Answers every box and records what start-up showed, in order.
class RecordingShell : public AppShell {
public:
    void MessageBox(std::string_view text) override { events.push_back("box: " + std::string(text)); }
    void ShowDebugLine(std::string_view line) override {
        events.push_back("debug: " + std::string(line));
    }
    void RunMainWindow(ConfigApp& app) override {
        events.push_back(app.m_DebugDlg ? "main window with log" : "main window");
        DebugMessage("VKeyToItem: %x %x %x %x", 0x28, 0, 0, 0);
        mainWindowEdtov = app.m_Parameters.EDTOV;
    }
    std::vector<std::string> events;
    uint32_t mainWindowEdtov = 0;
};

class StartupTest : public ModelTest {
protected:
    void Service(const std::string& values) { Import(RegKey() + values + "\n"); }

    std::vector<std::string> Run(const std::string& commandLine) {
        RecordingShell shell;
        ConfigApp app(shell);
        EXPECT_FALSE(app.InitInstance(commandLine));
        EXPECT_EQ(app.m_DebugDlg, nullptr);
        EXPECT_FALSE(DebugLogOn());
        m_Edtov = shell.mainWindowEdtov;
        return shell.events;
    }

    uint32_t m_Edtov = 0;
};

TEST_F(StartupTest, RunsTheMainWindowWithTheServiceDefaults) {
    Service("\"Start\"=dword:00000001\n\"EDTOV\"=dword:00000bb8");
    EXPECT_EQ(Run("/usr/bin/pmrcfg"), std::vector<std::string>{"main window"});
    EXPECT_EQ(m_Edtov, 3000u);
}

TEST_F(StartupTest, DriverNotInstalledAsBootOrSystemIsRefused) {
    for (const char* start : {"dword:00000002", "dword:00000004", "\"1\""}) {
        Service(std::string("\"Start\"=") + start);
        EXPECT_EQ(Run("pmrcfg --debug-messages"), std::vector<std::string>{"box: Driver is not present"})
            << start;
    }
}

TEST_F(StartupTest, MissingServiceKeyIsRefused) {
    EXPECT_EQ(Run("pmrcfg"), std::vector<std::string>{"box: Driver is not present"});
}

TEST_F(StartupTest, SecondCopyIsRefusedWhileTheFirstHoldsTheLock) {
    Service("\"Start\"=dword:00000000");
    SingleInstance first(InstanceLockDir(), kInstanceLockName);
    ASSERT_TRUE(first.Acquire(0ms));
    EXPECT_EQ(Run("pmrcfg"), std::vector<std::string>{"box: Application already running"});

    first.Release();
    EXPECT_EQ(Run("pmrcfg"), std::vector<std::string>{"main window"});
    EXPECT_TRUE(first.Acquire(0ms)) << "start-up released the lock";
}

TEST_F(StartupTest, LockOfAKilledHolderIsFree) {
    Service("\"Start\"=dword:00000000");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance held(InstanceLockDir(), kInstanceLockName);
        const char ok = held.Acquire(1000ms) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        for (;;) pause();
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(Run("pmrcfg"), std::vector<std::string>{"box: Application already running"});

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(Run("pmrcfg"), std::vector<std::string>{"main window"});
}

struct SwitchCase {
    const char* name;
    const char* commandLine;
    bool debugWindow;
};

class DebugSwitchTest : public StartupTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DebugSwitchTest, OnlyTheExactSwitchOpensTheLog) {
    Service("\"Start\"=dword:00000000");
    const std::vector<std::string> withLog{"main window with log",
                                           "debug: VKeyToItem: 28 0 0 0",
                                           "box: Done with Debug Messages?"};
    EXPECT_EQ(Run(GetParam().commandLine),
              GetParam().debugWindow ? withLog : std::vector<std::string>{"main window"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugSwitchTest,
    ::testing::Values(SwitchCase{"Alone", "pmrcfg --debug-messages", true},
                      SwitchCase{"First", "pmrcfg --debug-messages other", true},
                      SwitchCase{"Last", "pmrcfg other --debug-messages", true},
                      SwitchCase{"Twice", "pmrcfg --debug-messages --debug-messages", true},
                      SwitchCase{"OtherSeparators", "pmrcfg\t--debug-messages\r\n", true},
                      SwitchCase{"PathWithSpaces", "/opt/Pelmar Tools/pmrcfg --debug-messages", true},
                      SwitchCase{"Capitalised", "pmrcfg --Debug-Messages", false},
                      SwitchCase{"Appended", "pmrcfg --debug-messagesX", false},
                      SwitchCase{"Quoted", "pmrcfg \"--debug-messages\"", false},
                      SwitchCase{"None", "pmrcfg", false}),
    [](const auto& info) { return info.param.name; });

TEST(DebugMessageTest, OffDoesNotFormat) {
    ASSERT_FALSE(DebugLogOn());
    // Formatting this would read through a bad pointer.
    EXPECT_EQ(DebugMessage("%s", reinterpret_cast<const char*>(8)), 0);
}

TEST(DebugMessageTest, OnFormatsIntoOneBoundedLine) {
    std::vector<std::string> lines;
    SetDebugSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(DebugMessage("What is NeedRescan: %x\n", 1), 22);
    EXPECT_EQ(DebugMessage("m_NtLunSelected = %s", std::string(400, 'x').c_str()), 418);
    SetDebugSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "What is NeedRescan: 1\n");
    EXPECT_EQ(lines[1].size(), 255u);
}

}  // namespace
