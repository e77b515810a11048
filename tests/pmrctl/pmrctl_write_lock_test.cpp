/*
 * Runs pmrctl write commands while the test itself holds the instance lock, and checks that a
 * refused one leaves the hive text as it was. The fixture takes the lock before each test body, so
 * a write gets through only after m_Holder.Release(). The tests cover refusal at once, a wait that
 * runs out, a wait that succeeds, reads that need no lock, and a registry import. The last two
 * delete the lock file while it is held, so that two files carry a lock at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "model/instance_lock.h"
#include "platform/instance/single_instance.h"
#include "tests/pmrctl/pmrctl_fixture.h"

namespace pmrctl_test {
namespace {

using namespace std::chrono_literals;

// The test holds the lock as a running window would.
class WriteLock : public PmrctlTest {
  protected:
    // The member initializer only constructs m_Holder; the lock is taken here. This has to be an
    // ASSERT, because without the lock the refusal tests would run writes that nothing blocks.
    void SetUp() override {
        PmrctlTest::SetUp();
        ASSERT_EQ(m_Holder.Acquire(0ms), instance::SingleInstance::Result::kAcquired);
    }

    instance::SingleInstance m_Holder{InstanceLockDir(), kInstanceLockName};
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
    // The release needs its own thread because Run returns only once pmrctl has ended. The 60 s
    // are an upper bound and not a delay: the command goes on soon after the 300 ms.
    std::thread release([this] {
        std::this_thread::sleep_for(300ms);
        m_Holder.Release();
    });
    const ProgramResult result = Run({"poll", "Bus1Slot2", "add", "E1", "--wait", "60"});
    // Join before m_Holder is used again, or the Acquire below would race with the Release in the
    // thread.
    release.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Each poll entry takes four bytes, low byte first, so E1 is stored as e1,00,00,00.
    EXPECT_NE(Hive().find("\"DidPollList\"=hex:e1,00,00,00,ef,00,00,00\n"), std::string::npos);
    EXPECT_EQ(m_Holder.Acquire(0ms), instance::SingleInstance::Result::kAcquired)
        << "pmrctl kept the lock after it ended";
}

TEST_F(WriteLock, ReadCommandsDoNotTakeIt) {
    for (const char* command : {"adapters", "show"}) {
        std::vector<std::string> args{command};
        if (std::string(command) == "show") args.push_back("Bus1Slot2");
        EXPECT_EQ(Run(args).exitCode, 0) << command;
    }
}

TEST_F(WriteLock, AnImportIsAWriteLikeAnyOther) {
    const std::string file = m_Hive.Dir() + "/more.reg";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before pmrctl reads it.
    std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n["
                        << "HKEY_LOCAL_MACHINE\\" << kAdapterKey << "]\n\"ALTOV\"=dword:00000011\n";
    const std::string before = Hive();
    const ProgramResult refused = Run({"registry", "import", file});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("in use by the window or another pmrctl"), std::string::npos)
        << refused.err;
    EXPECT_EQ(Hive(), before);

    // The same file goes in once the lock is free, so the refusal above came from the lock and not
    // from the file's content.
    m_Holder.Release();
    const ProgramResult imported = Run({"registry", "import", file});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(Dword(kAdapterKey, "ALTOV"), 0x11u);
}

// A writer that waits on the lock file while it is deleted and made anew
// must not go ahead beside the one that holds the new file.
TEST_F(WriteLock, AWaiterOnADeletedLockFileDoesNotJoinTheNewHolder) {
    const std::string before = Hive();
    ProgramResult waiter;
    std::thread run([&] { waiter = Run({"poll", "Bus1Slot2", "add", "E1", "--wait", "2"}); });
    std::this_thread::sleep_for(500ms);  // it has the old file open and waits on it
    ASSERT_EQ(std::remove(m_Holder.Path().c_str()), 0);
    instance::SingleInstance newHolder(InstanceLockDir(), kInstanceLockName);
    ASSERT_EQ(newHolder.Acquire(0ms), instance::SingleInstance::Result::kAcquired);
    // This frees the lock on the deleted file and so lets the waiter have it. The waiter must see
    // that the path now names another file and keep waiting until its 2 s are over.
    m_Holder.Release();
    run.join();
    EXPECT_EQ(waiter.exitCode, 1) << waiter.err;
    EXPECT_NE(waiter.err.find("still held after 2 s"), std::string::npos) << waiter.err;
    EXPECT_EQ(Hive(), before);
}

TEST(SingleInstanceTest, ALockFileReplacedWhileWaitedOnIsTakenAgainAtThePath) {
    TempHive hive;
    instance::SingleInstance first(hive.Dir(), "test");
    ASSERT_EQ(first.Acquire(0ms), instance::SingleInstance::Result::kAcquired);
    instance::SingleInstance second(hive.Dir(), "test");
    EXPECT_EQ(second.Acquire(0ms),
              instance::SingleInstance::Result::kHeldElsewhere);  // opens the file
    ASSERT_EQ(std::remove(first.Path().c_str()), 0);
    instance::SingleInstance third(hive.Dir(), "test");
    ASSERT_EQ(third.Acquire(0ms), instance::SingleInstance::Result::kAcquired);
    first.Release();
    // The old file's lock is free by now, but third holds the file at the path, and that one
    // decides.
    EXPECT_EQ(second.Acquire(0ms), instance::SingleInstance::Result::kHeldElsewhere);
    third.Release();
    EXPECT_EQ(second.Acquire(0ms), instance::SingleInstance::Result::kAcquired);
}

}  // namespace
}  // namespace pmrctl_test
