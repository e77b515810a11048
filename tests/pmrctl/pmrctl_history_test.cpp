// pmrctl history, rollback, confirm and --confirm-within: what each write
// command records, the hive restored byte for byte, and a change nobody
// confirms rolled back by its waiter or, with the waiter killed, by the
// next pmrctl.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"

namespace pmrctl_test {
namespace {

using nlohmann::json;

// Covers both kinds of undo. ALTOV exists at the adapter and goes from 99 to 16, so rollback must
// restore the old number; EDTOV exists only at the service key, so rollback must delete the
// adapter's new value.
constexpr const char* kImport = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000010
"EDTOV"=dword:00000bb8
)";

struct WriteCase {
    const char* name;
    std::vector<std::string> args;    // "{import}" stands for a .reg file
    // Compared as a list, so the order counts as well as the content.
    std::vector<std::string> places;  // "key|name" each value recorded, "key|" a key
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

// Must stay above kWriteCases: both are initialized at run time in the order of their definitions,
// and the table copies this string.
const std::string kBus3 = AdapterKeyPath(3, 1);

// Long enough for the commands a test runs meanwhile, also under the sanitizers.
constexpr const char* kSeconds = "5";

// The places follow the order in which the history lists the values, which need not be that of the
// arguments: Set names ALTOV first, yet EDTOV is listed first. Remove expects one entry for the
// key itself, with nothing after the bar.
const WriteCase kWriteCases[] = {
    {"Set",
     {"set", "Bus1Slot2", "ALTOV=100", "EDTOV=200"},
     {kAdapterKey + "|EDTOV", kAdapterKey + "|ALTOV"}},
    {"Poll", {"poll", "Bus1Slot2", "add", "e2"}, {kAdapterKey + "|DidPollList"}},
    {"Bind", {"bind", "Bus1Slot2", "200000005E005302", "7"}, {kScsiMapKey + "|200000005E005302"}},
    {"Unbind", {"unbind", "Bus1Slot2", "200000005E005301"}, {kScsiMapKey + "|200000005E005301"}},
    {"LunMapDisable",
     {"lunmap", "Bus1Slot2", "200000005E005301", "disable"},
     {kScsiMapKey + "|LunMapping200000005e005301"}},
    {"Remove", {"remove", "Bus3Slot1", "--yes"}, {kBus3 + "|"}},
    {"NodeWwn",
     {"node-wwn", "--id", "5e0053", "--unique", "on"},
     {std::string(kServiceKeyPath) + "|NodeId", std::string(kServiceKeyPath) + "|UniqueNodeWwns"}},
    {"RegistryImport",
     {"registry", "import", "{import}"},
     {kAdapterKey + "|ALTOV", kAdapterKey + "|EDTOV"}},
};

// Newest() finds the id of the set a plain write made, and Show() turns an id into its record. For
// a write that waits for confirmation, Pending() returns the id and StateAfter() follows it until
// it settles. All of them run pmrctl itself, so the tests see the history as a user would.
class PmrctlHistoryTest : public PmrctlTest {
  protected:
    void SetUp() override {
        PmrctlTest::SetUp();
        // This write is recorded too, so the history already holds one set when a test begins, and
        // a rollback in a test must leave MapLuns=1 in place.
        ASSERT_EQ(Run({"set", "Bus1Slot2", "MapLuns=1"}).exitCode, 0);
    }

    // Runs before m_Hive is destroyed, so that no waiter goes on working on a hive that is gone.
    // The result of kill is ignored, since a waiter may have finished already.
    void TearDown() override {
        // A waiter a test left is ended by its pid.
        for (int64_t pid : m_Waiters) kill(pid_t(pid), SIGKILL);
    }

    json Show(int64_t id) {
        const ProgramResult shown = Run({"history", "show", std::to_string(id), "--json"});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        return json::parse(shown.out);
    }

    int64_t Newest() {
        const ProgramResult listed = Run({"history", "-n", "1", "--json"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        const json sets = json::parse(listed.out)["change_sets"];
        // Returns 0 when the history is empty.
        return sets.empty() ? 0 : sets[0]["id"].get<int64_t>();
    }

    // Runs a write with --confirm-within; the set it made, its waiter noted.
    int64_t Pending(std::vector<std::string> args, const std::string& seconds) {
        // The arguments are taken by value, so the option can be added here without changing the
        // caller's list.
        args.insert(args.end(), {"--confirm-within", seconds});
        const ProgramResult result = Run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // "pmrctl: change set N waits for confirmation: ..."
        const std::string head = "pmrctl: change set ";
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(result.err.rfind(head, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("waits for confirmation: run pmrctl confirm by"),
                  std::string::npos)
            << result.err;
        // atoll stops at the first character that is not a digit: from "pmrctl: change set 12
        // waits" it reads 12.
        const int64_t id = std::atoll(result.err.c_str() + head.size());
        const json set = Show(id);
        EXPECT_EQ(set["state"], "pending");
        // Noted for TearDown(), and for the test that kills the waiter itself.
        if (set.contains("waiter")) m_Waiters.push_back(set["waiter"].get<int64_t>());
        return id;
    }

    // Polls the set's state for up to `seconds`.
    std::string StateAfter(int64_t id, const std::string& wanted, int seconds) {
        // On a timeout the last state seen is returned, not an error, so the caller's comparison
        // shows where the set got stuck. If `seconds` is 0 the loop never runs and the result is
        // empty.
        std::string state;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            state = Show(id)["state"];
            if (state == wanted) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return state;
    }

    std::vector<int64_t> m_Waiters;
};

class PmrctlWriteHistoryTest : public PmrctlHistoryTest,
                               public testing::WithParamInterface<WriteCase> {};

TEST_P(PmrctlWriteHistoryTest, RecordsItsValuesAndRollsBackByteForByte) {
    const std::string before = Hive();
    std::vector<std::string> args = GetParam().args;
    std::string line = "pmrctl";
    // Iterates by reference, because the placeholder must be replaced in the list that Run()
    // receives. The expected command line is built in the same pass and so contains the real path.
    for (std::string& arg : args) {
        if (arg == "{import}") {
            arg = m_Hive.Dir() + "/import.reg";
            std::ofstream(arg) << kImport;
        }
        line += " " + arg;
    }
    const ProgramResult result = Run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const int64_t id = Newest();
    const json set = Show(id);
    EXPECT_EQ(set["program"], "pmrctl");
    // The record begins with the plain program name, not with the path in PMRCTL_PATH: for Set it
    // is "pmrctl set Bus1Slot2 ALTOV=100 EDTOV=200".
    EXPECT_EQ(set["command"], line);
    EXPECT_EQ(set["uid"], getuid());
    std::vector<std::string> places;
    // A null name marks an entry for a whole key and gives "key|", the form used in the table.
    for (const json& value : set["values"])
        places.push_back(value["key"].get<std::string>() + "|" +
                         (value["name"].is_null() ? "" : value["name"].get<std::string>()));
    EXPECT_EQ(places, GetParam().places);

    const ProgramResult rollback = Run({"rollback", std::to_string(id)});
    EXPECT_EQ(rollback.exitCode, 0) << rollback.err;
    // The rollback is a change set of its own. It gets the next id because nothing else writes to
    // this hive in between.
    EXPECT_EQ(rollback.out, "Rolled back to before change set " + std::to_string(id) +
                                " (recorded as change set " + std::to_string(id + 1) + ").\n");
    EXPECT_EQ(Hive(), before);
}

INSTANTIATE_TEST_SUITE_P(Commands, PmrctlWriteHistoryTest, testing::ValuesIn(kWriteCases),
                         test_support::CaseName());

TEST_F(PmrctlHistoryTest, HistoryListsNewestFirstAndByAdapter) {
    ASSERT_EQ(Run({"set", "Bus1Slot2", "ALTOV=100"}).exitCode, 0);
    ASSERT_EQ(Run({"remove", "Bus3Slot1", "--yes"}).exitCode, 0);
    const int64_t last = Newest();

    const ProgramResult all = Run({"history", "-n", "2"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    std::istringstream lines(all.out);
    std::string first, second, more;
    std::getline(lines, first);
    std::getline(lines, second);
    // Three sets exist, counting the one from SetUp(), so a missing third line shows that -n 2
    // limits the list.
    EXPECT_FALSE(std::getline(lines, more));
    EXPECT_EQ(first.rfind(std::to_string(last) + "  ", 0), 0u) << first;
    EXPECT_TRUE(first.ends_with("  pmrctl  Bus3Slot1: 1 value")) << first;
    EXPECT_TRUE(second.ends_with("  pmrctl  Bus1Slot2: 1 value")) << second;

    // The lower-case spelling is deliberate: the adapter must be found whatever the case of its
    // name.
    const ProgramResult one = Run({"history", "bus3slot1", "--json"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const json sets = json::parse(one.out)["change_sets"];
    ASSERT_EQ(sets.size(), 1u);  // the removal; MapLuns and ALTOV were Bus1Slot2's
    EXPECT_EQ(sets[0]["id"], last);
}

TEST_F(PmrctlHistoryTest, RollbackRefusesAValueChangedOutsideTheProgram) {
    ASSERT_EQ(Run({"set", "Bus1Slot2", "ALTOV=100"}).exitCode, 0);
    const int64_t id = Newest();
    {
        // With --check the rollback is only described: exit code 3 reports that there is something
        // to change, and the diff shows 0x64 (100) going back to 0x63 (99). The set stays in force
        // for the steps below.
        const ProgramResult check = Run({"rollback", std::to_string(id), "--check", "--diff"});
        EXPECT_EQ(check.exitCode, 3);
        EXPECT_EQ(check.out, "Bus1Slot2\\ALTOV: dword:00000064 -> dword:00000063\n");
    }
    // Writes through the registry library and not through pmrctl, so the history has no record of
    // the value 7.
    reg::Key key;
    ASSERT_EQ(reg::OpenKey(reg::Key::LocalMachine(), kAdapterKey, reg::Access::kAll, key),
              reg::kSuccess);
    ASSERT_EQ(reg::SetDword(key, "ALTOV", 7), reg::kSuccess);
    key.Close();
    // Taken after the outside write, so the last comparison proves that the refused rollback left
    // the 7 alone.
    const std::string now = Hive();
    const ProgramResult refused = Run({"rollback", std::to_string(id)});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot roll back: Bus1Slot2\\ALTOV was changed outside the "
                               "history since change set " +
                               std::to_string(id)),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Hive(), now);
}

TEST_F(PmrctlHistoryTest, AnUnconfirmedChangeIsRolledBackByItsWaiter) {
    const std::string before = Hive();
    const int64_t id = Pending({"set", "Bus1Slot2", "ALTOV=100"}, kSeconds);
    // A pending change blocks other writes, even to another value such as EDTOV here; the message
    // names the set that has to be settled first.
    const ProgramResult refused = Run({"set", "Bus1Slot2", "EDTOV=9"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("change set " + std::to_string(id) + " waits for confirmation"),
              std::string::npos)
        << refused.err;
    // The limit is far above the 5 seconds given for confirming, so a slow machine does not fail
    // the test; polling stops as soon as the state is reached.
    EXPECT_EQ(StateAfter(id, "rolled back", 30), "rolled back");
    EXPECT_EQ(Hive(), before);
}

TEST_F(PmrctlHistoryTest, WithItsWaiterKilledTheNextPmrctlRollsItBack) {
    const std::string before = Hive();
    const int64_t id = Pending({"bind", "Bus1Slot2", "200000005E005302", "7"}, kSeconds);
    ASSERT_FALSE(m_Waiters.empty());
    // A result of 0 also proves that the waiter was still running when it was killed, so it cannot
    // have done the rollback itself.
    ASSERT_EQ(kill(pid_t(m_Waiters.back()), SIGKILL), 0);
    // 5 * 1000 + 1100 = 6100 ms, which is a little past the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(kSeconds) * 1000 + 1100));
    // A command that only lists adapters is enough to trigger the overdue rollback. It still
    // succeeds and reports the rollback on its error stream.
    const ProgramResult next = Run({"adapters"});
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_NE(next.err.find("change set " + std::to_string(id) + " was not confirmed by"),
              std::string::npos)
        << next.err;
    EXPECT_NE(next.err.find(": rolled back (change set " + std::to_string(id + 1) + ")"),
              std::string::npos)
        << next.err;
    EXPECT_EQ(Show(id)["state"], "rolled back");
    EXPECT_EQ(Hive(), before);
}

TEST_F(PmrctlHistoryTest, AConfirmedApplyStays) {
    const std::string file = m_Hive.Dir() + "/config.json";
    const ProgramResult exported = Run({"config", "export", "-o", file});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    json document = json::parse(std::ifstream(file));
    document["adapters"]["Bus1Slot2"]["parameters"]["ALTOV"] = 42;
    // Opening the stream empties the file first. The reader above was a temporary and has already
    // closed it.
    std::ofstream(file) << document.dump();

    // Two seconds are enough because the confirm follows at once, and they keep the wait below
    // short.
    const int64_t id = Pending({"config", "apply", file}, "2");
    const ProgramResult confirmed = Run({"confirm"});
    EXPECT_EQ(confirmed.exitCode, 0) << confirmed.err;
    EXPECT_EQ(confirmed.out, "Change set " + std::to_string(id) + " is confirmed.\n");
    const std::string after = Hive();
    // Three seconds outlast the two-second limit, so a waiter that ignored the confirmation would
    // have rolled the change back by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(Run({"adapters"}).err.find("rolled back"), std::string::npos);
    EXPECT_EQ(Show(id)["state"], "confirmed");
    EXPECT_EQ(Dword(kAdapterKey, "ALTOV"), 42u);
    EXPECT_EQ(Hive(), after);
    // With nothing pending, confirm says so and does not confirm the same set again.
    EXPECT_EQ(Run({"confirm"}).out, "No change waits for confirmation.\n");
}

}  // namespace
}  // namespace pmrctl_test
