// pmrctl journal against the simulator daemon: what another pmrctl run sent.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/sim_daemon.h"

namespace {

using nlohmann::json;

// Both adapter names must agree: the empty key Bus1Slot2 here and the device at bus 1, slot 2 in
// kFabric are the same adapter, which the tests pass to pmrctl by that name.
const char* kRegistry = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
)";

// The node list needs more than the first 8 KiB buffer: one request fails.
const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2, "node_list_bytes": 9000,
    "nodes": [
        {"wwpn": "210000005E005301", "fc_id": "0000E1",
         "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "DISK"},
                  {"lun": "0001000000000000", "vendor": "PELMAR", "product": "DISK"}]}
    ]
}]})";

// Counted in bytes. The journal prints input as hex, two characters a byte, so the operation code
// starts at character 72 of the string.
constexpr int kCdbAt = 36;  // the CDB's place in the pass-through record

// pmrctl runs against the daemon unless a test names other devices.
class PmrctlJournalTest : public pmrctl_test::PmrctlHiveTest {
  protected:
    // This just fixes where the sockets will be. Each test starts the daemon itself, so one can
    // pass options and another can run with no daemon at all.
    void SetUp() override {
        Prepare(kRegistry, kFabric);
        m_Sockets = m_Hive.Dir() + "/sockets";
    }

    // Call this before Run: the daemon serves the same directory that Run names to pmrctl. The
    // result must be checked, since a daemon that failed to start would otherwise show up as a
    // puzzling pmrctl failure.
    bool StartDaemon(const std::vector<std::string>& options = {}) {
        return m_Daemon.Start(PMRPORT_SIM_EXE, FabricPath(), m_Sockets, options);
    }

    using PmrctlHiveTest::Run;
    // The using declaration above is needed because this overload would otherwise hide the base
    // one that takes a device string, and the call below would not compile.
    ProgramResult Run(const std::vector<std::string>& args) {
        return Run(args, "socket:" + m_Sockets);
    }

    // The CDB operation codes of the pass-through requests in a --json journal.
    static std::vector<std::string> PassThroughCommands(const json& journal) {
        std::vector<std::string> commands;
        for (const auto& entry : journal) {
            // The kind is tested first because an open entry has no "code", and a const json must
            // not be indexed by a key it lacks.
            if (entry["kind"] != "request" || entry["code"] != "0x23081C") continue;
            EXPECT_EQ(entry["request"], "ScsiPassThrough");
            EXPECT_EQ(entry["ok"], true);
            // Takes the two hex digits of the first CDB byte, such as "A0" or "12". An input
            // shorter than 72 characters makes substr throw, which fails the test.
            commands.push_back(entry["input"].get<std::string>().substr(2 * kCdbAt, 2));
        }
        return commands;
    }

    std::string m_Sockets;
    SimDaemon m_Daemon;
};

// The first run exits before the journal is read, so the entries must have been kept by the daemon
// and not by pmrctl.
TEST_F(PmrctlJournalTest, ShowsTheRequestsOfAnotherRun) {
    ASSERT_TRUE(StartDaemon());
    ProgramResult luns = Run({"luns", "Bus1Slot2", "210000005E005301", "--report-luns"});
    ASSERT_EQ(luns.exitCode, 0) << luns.err;

    ProgramResult result = Run({"journal", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json journal = json::parse(result.out)["entries"];
    ASSERT_FALSE(journal.empty());
    // The daemon is fresh, so numbering starts at 1 with the open made by the luns run. Comparing
    // the whole object also fails on an added or missing key.
    EXPECT_EQ(journal[0],
              json({{"sequence", 1}, {"device", 0}, {"kind", "open"}, {"ok", true}, {"error", 0}}));
    // Numbers must rise by exactly one, so a lost or reordered entry is noticed.
    for (size_t i = 1; i < journal.size(); ++i)
        EXPECT_EQ(journal[i]["sequence"], journal[i - 1]["sequence"].get<int>() + 1);
    // REPORT LUNS, then INQUIRY for each LUN it listed.
    EXPECT_EQ(PassThroughCommands(journal), (std::vector<std::string>{"A0", "12", "12"}));

    result = Run({"journal"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("#1 pmrport_0 open ok\n")) << result.out;
    // The node list of 9000 bytes does not fit the first buffer of 8192, hence the failed request
    // with error 122. The pass-through input of 152 hex digits is the 76-byte record, the same
    // size as its cap.
    for (const char* line :
         {R"(#\d+ pmrport_0 GetLocation\(0x230800\) in=- cap=8 ok bytes=8)",
          R"(#\d+ pmrport_0 GetNodeList\(0x230818\) in=- cap=8192 failed error=122)",
          R"(#\d+ pmrport_0 ScsiPassThrough\(0x23081C\) in=[0-9A-F]{152} cap=76 data=\d+ ok )"
          R"(bytes=76)"}) {
        // The line breaks on both sides make each pattern match a whole line, so trailing text
        // after the expected fields is a failure.
        EXPECT_TRUE(std::regex_search(result.out, std::regex("(^|\n)" + std::string(line) + "\n")))
            << line << "\n"
            << result.out;
    }

    result = Run({"journal", "--last", "1", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(json::parse(result.out)["entries"].size(), 1u);
}

// Clearing also prints what it removes: the run with --clear must still show the entries left by
// the nodes run, and the next one must not.
TEST_F(PmrctlJournalTest, ClearEmptiesTheJournal) {
    ASSERT_TRUE(StartDaemon());
    ASSERT_EQ(Run({"nodes", "Bus1Slot2"}).exitCode, 0);
    ProgramResult cleared = Run({"journal", "--clear", "--json"});
    ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
    EXPECT_FALSE(json::parse(cleared.out)["entries"].empty());

    ProgramResult result = Run({"journal", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Only the closes of the connections that were ending may come after.
    const json entries = json::parse(result.out)["entries"];
    // An empty list passes too, since a close may or may not have been recorded by then.
    for (const auto& entry : entries) EXPECT_EQ(entry["kind"], "close") << entry;
}

// With a limit of 2, the two entries kept go to standard output as two lines, while the notice
// about dropped ones goes to standard error and cannot be mistaken for an entry.
TEST_F(PmrctlJournalTest, SaysWhenOlderEntriesWereDropped) {
    ASSERT_TRUE(StartDaemon({"--journal-limit", "2"}));
    ASSERT_EQ(Run({"nodes", "Bus1Slot2"}).exitCode, 0);
    ProgramResult result = Run({"journal"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
    EXPECT_TRUE(
        std::regex_search(result.err, std::regex(R"(^pmrctl: \d+ older entries were dropped)")))
        << result.err;
}

// Uses the base Run with a "sim:" device, so neither the daemon nor the socket directory is
// involved. The message has to tell the user which command and variable to use instead.
TEST_F(PmrctlJournalTest, InProcessSimulatorHasNoJournalToRead) {
    ProgramResult result = Run({"journal"}, "sim:" + FabricPath());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("the in-process simulator's journal lives only inside the program "
                              "using it; run pmrport-sim --fabric FILE --dir DIR and use "
                              "PMRPORT_DEVICES=socket:DIR\n"),
              std::string::npos)
        << result.err;
    // Exactly one line break: the long explanation stays on a single line with nothing after it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

// StartDaemon is left out on purpose, so nothing listens in m_Sockets and the error must name that
// directory.
TEST_F(PmrctlJournalTest, NoDaemonNamesTheDirectory) {
    ProgramResult result = Run({"journal"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("no pmrport-sim daemon serves " + m_Sockets), std::string::npos)
        << result.err;
}

}  // namespace
