/*
 * Checks pmrctl against an instance lock that is already held: a write is refused at once or when
 * its wait runs out, goes ahead when the lock is released in time, and reading commands run
 * regardless. The fixture takes the lock in SetUp, so a test starts with it held and has to
 * release it itself if a write is to succeed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "model/instance_lock.h"
#include "platform/instance/single_instance.h"
#include "tests/tools/pmrctl_fixture.h"

namespace pmrctl_test {
namespace {

using namespace std::chrono_literals;

// The test holds the lock as a running window would.
class WriteLock : public PmrctlTest {
  protected:
    void SetUp() override {
        PmrctlTest::SetUp();
        ASSERT_EQ(m_Holder.Acquire(0ms), SingleInstance::Result::kAcquired);
    }

    SingleInstance m_Holder{InstanceLockDir(), kInstanceLockName};
};

TEST_F(WriteLock, AWriteIsRefusedInOneLineAndWritesNothing) {
    const std::string before = Hive();
    const ProgramResult result = Run({"poll", "Bus1Slot2", "add", "E1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "pmrctl: the configuration is in use by the window or another pmrctl (lock " +
                  m_Holder.Path() + "); try again or use --wait SECONDS\n");
    EXPECT_EQ(Hive(), before);
}

TEST_F(WriteLock, AWaitThatRunsOutIsRefused) {
    const ProgramResult result = Run({"poll", "Bus1Slot2", "add", "E1", "--wait", "0.2"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("still held after 0.2 s\n"), std::string::npos) << result.err;
}

TEST_F(WriteLock, AWaitingWriteGoesAheadWhenTheHolderLetsGo) {
    // Run blocks this thread, so another one lets go after 300 ms. It is joined before m_Holder is
    // used here again.
    std::thread release([this] {
        std::this_thread::sleep_for(300ms);
        m_Holder.Release();
    });
    const ProgramResult result = Run({"poll", "Bus1Slot2", "add", "E1", "--wait", "60"});
    release.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Entries are 32-bit numbers, low byte first, so E1 is stored as e1,00,00,00.
    EXPECT_NE(Hive().find("\"DidPollList\"=hex:e1,00,00,00,ef,00,00,00\n"), std::string::npos);
    EXPECT_EQ(m_Holder.Acquire(0ms), SingleInstance::Result::kAcquired)
        << "pmrctl kept the lock after it ended";
}

TEST_F(WriteLock, ReadCommandsDoNotTakeIt) {
    for (const char* command : {"adapters", "show"}) {
        std::vector<std::string> args{command};
        // Here show is given an adapter to work on, while adapters runs without an argument.
        if (std::string(command) == "show") args.push_back("Bus1Slot2");
        EXPECT_EQ(Run(args).exitCode, 0) << command;
    }
}

}  // namespace
}  // namespace pmrctl_test
