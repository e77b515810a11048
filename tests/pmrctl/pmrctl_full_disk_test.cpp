// pmrctl on a hive whose file system is full: every write command fails in
// one line with nothing stored, the driver hears none of it, and output that
// cannot be written is a failure. The hive lives on a small tmpfs, which
// needs root to mount.
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/sim_daemon.h"

namespace pmrctl_test {
namespace {

using nlohmann::json;

// The driver requests a save sends.
bool IsSaveRequest(const json& entry) {
    // The kind is tested first because operator[] on a const json requires the member to exist,
    // and only entries of this kind are taken to have a "request".
    if (entry["kind"] != "request") return false;
    for (const char* name : {"BindTarget", "UnbindTarget", "UnmapLun", "Rescan"})
        if (entry["request"] == name) return true;
    return false;
}

// The hive's folder is a tmpfs of its own; Fill() leaves no byte free on it.
class FullDiskTest : public PmrctlHiveTest {
  protected:
    // The order matters: the tmpfs is mounted before Prepare(), so that the hive is created on it,
    // and the daemon starts last, when the fabric file it reads exists.
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "mounting the small tmpfs of a full disk needs root";
        ASSERT_EQ(mount("tmpfs", m_Hive.Dir().c_str(), "tmpfs", 0, "size=4m"), 0)
            << std::strerror(errno);
        // Set directly after the mount, so that TearDown() still unmounts when a later step of
        // SetUp() fails.
        m_Mounted = true;
        Prepare(kRegistry, kFabric);
        LunMapOnFirstTarget();
        m_Sockets = m_Hive.Dir() + "/sockets";
        ASSERT_TRUE(m_Daemon.Start(PMRPORT_SIM_EXE, FabricPath(), m_Sockets));
    }

    void TearDown() override {
        // GoogleTest runs TearDown() after a skipped SetUp() as well, and then there is nothing to
        // stop or unmount.
        if (!m_Mounted) return;
        // The daemon and this process's hive must let go of their files first, since umount
        // refuses a file system that is in use.
        m_Daemon.Stop(SIGTERM);
        reg::CloseHive();
        EXPECT_EQ(umount(m_Hive.Dir().c_str()), 0) << std::strerror(errno);
    }

    // LUN mapping on, and a map for the bound target.
    void LunMapOnFirstTarget() {
        const std::string root = "HKEY_LOCAL_MACHINE\\";
        const reg::RegFileResult imported = reg::ImportRegText(
            "Windows Registry Editor Version 5.00\n\n[" + root + kAdapterKey +
            "]\n\"MapLuns\"=dword:00000002\n\n[" + root + kScsiMapKey +
            "]\n\"LunMapping200000005e005301\"=hex:00,00,00,00,00,00,01,00,03,00,00,00\n");
        ASSERT_TRUE(imported.ok()) << imported.message;
        reg::CloseHive();
    }

    // Empties the WAL, so that the next commit needs new blocks, then fills
    // the file system to the last byte.
    void Fill() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_Hive.Path().c_str(), &db), SQLITE_OK);
        int keep = 1;  // the WAL and its index stay, as the hive's own connections leave them
        // SQLite normally deletes the WAL when the last connection closes; this setting makes it
        // leave the file in place.
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        // TRUNCATE moves the logged pages into the database and cuts the WAL to zero bytes. With
        // its old length kept, a commit could reuse blocks the WAL already owned and succeed on a
        // full disk.
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        std::FILE* filler = std::fopen(FillerPath().c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        static const char kBlock[4096] = {};
        // Ends at the first short write, which is when the file system accepts no more.
        while (std::fwrite(kBlock, 1, sizeof kBlock, filler) == sizeof kBlock) {
        }
        std::fclose(filler);
    }

    void Free() { std::filesystem::remove(FillerPath()); }
    std::string FillerPath() const { return m_Hive.Dir() + "/filler"; }

    using PmrctlHiveTest::Run;
    // Hides the base overload with the same signature, so commands reach the daemon. A fabric
    // simulated inside each pmrctl process would end with it, leaving no journal for
    // SaveRequests() to read afterwards.
    ProgramResult Run(const std::vector<std::string>& args) {
        return Run(args, "socket:" + m_Sockets);
    }

    // Because of --clear, a call returns only what arrived since the previous call. Calling it
    // once and dropping the result therefore sets a starting point.
    std::vector<json> SaveRequests() {
        const ProgramResult journal = Run({"journal", "--json", "--clear"});
        EXPECT_EQ(journal.exitCode, 0) << journal.err;
        std::vector<json> requests;
        // Copied out of the parsed document. Looping over the member of the temporary directly
        // would leave the loop with a reference to a destroyed object.
        const json entries = json::parse(journal.out)["entries"];
        for (const json& entry : entries)
            if (IsSaveRequest(entry)) requests.push_back(entry);
        return requests;
    }

    std::string WriteDocument() {
        const std::string path = m_Hive.Dir() + "/document.json";
        // Binds the target that kRegistry leaves unbound, to an ID other than the 5 already in
        // use, so applying it is a real change.
        std::ofstream(path) << R"({"adapters": {"Bus1Slot2": {"bindings": [
            {"wwpn": "200000005E005302", "scsi_id": 7}]}}})";
        return path;
    }

    bool m_Mounted = false;
    std::string m_Sockets;
    SimDaemon m_Daemon;
};

struct WriteCase {
    const char* name;
    std::vector<std::string> args;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as WriteCase.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class FullDiskWriteTest : public FullDiskTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FullDiskWriteTest, FailsWithNothingStoredAndNothingSentToTheDriver) {
    std::vector<std::string> args = GetParam().args;
    // Only "config apply" needs a file, and it is written before Fill() takes the remaining space.
    if (args[0] == "config") args.push_back(WriteDocument());
    const std::string before = Hive();
    // Discards the requests recorded so far, so that the check after the failure sees only those
    // of the command under test.
    SaveRequests();
    Fill();

    const ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("nothing was written"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("full"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // The empty list shows that the hive is written before the driver is told: a bind that could
    // not be stored must not take effect on the adapter either.
    EXPECT_EQ(SaveRequests(), std::vector<json>());

    Free();
    EXPECT_EQ(Hive(), before);
    // Once there is room the same command goes through.
    const ProgramResult again = Run(args);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // Guards against a case that changes nothing, which would pass the comparison above without
    // proving anything.
    EXPECT_NE(Hive(), before);
}

// Each command must alter the prepared hive once there is room. Set, for example, moves ALTOV from
// 99 to 100, and Rebind moves the target from ID 5 to 9.
INSTANTIATE_TEST_SUITE_P(
    Commands, FullDiskWriteTest,
    ::testing::Values(WriteCase{"Set", {"set", "Bus1Slot2", "ALTOV=100"}},
                      WriteCase{"Bind", {"bind", "Bus1Slot2", "200000005E005302", "7"}},
                      WriteCase{"Unbind", {"unbind", "Bus1Slot2", "200000005E005301"}},
                      WriteCase{"Rebind", {"rebind", "Bus1Slot2", "200000005E005301", "9"}},
                      WriteCase{"Poll", {"poll", "Bus1Slot2", "add", "E1"}},
                      WriteCase{"LunMap",
                                {"lunmap", "Bus1Slot2", "200000005E005301", "delete",
                                 "0001000000000000"}},
                      WriteCase{"NodeWwn", {"node-wwn", "--id", "1234"}},
                      WriteCase{"Remove", {"remove", "Bus3Slot1"}},
                      WriteCase{"ConfigApply", {"config", "apply"}}),
    test_support::CaseName());

TEST_F(FullDiskTest, ABindThatFailedLeavesTheTargetFreeToBindLater) {
    Fill();
    const std::string document = WriteDocument();
    ASSERT_EQ(Run({"config", "apply", document}).exitCode, 1);
    Free();
    const ProgramResult bind = Run({"bind", "Bus1Slot2", "200000005E005302", "7"});
    EXPECT_EQ(bind.exitCode, 0) << bind.err;
}

// Here the hive is only read, and it is standard output that lands on the full disk. Success must
// not be reported for an export that was cut short.
TEST_F(FullDiskTest, OutputThatCannotBeWrittenFails) {
    Fill();
    // The shell is needed for the redirection. After -c and the script, the next arguments become
    // $0 and $1, here pmrctl and the output file, so the paths need no quoting of their own. With
    // exec the shell is replaced, and the exit code is pmrctl's. The environment repeats what
    // Run() would set.
    const ProgramResult result = RunProgram(
        "/bin/sh", {"-c", "exec \"$0\" config export >\"$1\"", PMRCTL_PATH, m_Hive.Dir() + "/out"},
        {{"PMRPORT_REGISTRY", m_Hive.Path()}, {"PMRPORT_DEVICES", "socket:" + m_Sockets}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("pmrctl: cannot write the output: No space left on device"),
              std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace pmrctl_test
