// The history of saves made through the model: what each records, the
// system-log lines, and a rollback that restores the registry byte for byte
// while the driver hears what the same change made by hand would send.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/records.h"
#include "driver/scsi.h"
#include "model/adapter.h"
#include "model/change_log.h"
#include "model/config_rollback.h"
#include "model/init_globals.h"
#include "model/mapping_edit.h"
#include "model/node_wwn_settings.h"
#include "platform/log/system_log.h"
#include "platform/registry/history.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/model_fixture.h"

namespace {

// The two words are the upper and lower half of the 16 digits in kFabric: "210000005E005301" is
// 0x21000000 and 0x5E005301. In the same way LUN "0001000000000000" is 0x00010000 and 0.
constexpr driver::Wwn kTargetA{0x21000000, 0x5E005301};
constexpr driver::Wwn kTargetB{0x21000000, 0x5E005302};
constexpr scsi::FcLun kLun0{0, 0};
constexpr scsi::FcLun kLun1{0x00010000, 0};

const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "identity": {"revision": "0x03826101", "adapter_type": 1},
    "nodes": [
        {"wwpn": "210000005E005301", "fc_id": "0000E1",
         "luns": [{"lun": "0000000000000000"}, {"lun": "0001000000000000"}]},
        {"wwpn": "210000005E005302", "fc_id": "0000E2",
         "luns": [{"lun": "0000000000000000"}]}
    ]}]})";

// Target A bound at 5 with LUN 0 mapped to NT LUN 0; LUN mapping on.
std::string Baseline() {
    return RegKey() + "\"Start\"=dword:00000000\n\n" + RegKey("\\Bus1Slot2") +
           "\"ALTOV\"=dword:00000063\n\"MapLuns\"=dword:00000001\n"
           "\"DidPollList\"=hex:ef,00,00,00\n\"LinkDownTimer\"=dword:0000002d\n\n" +
           RegKey("\\Bus1Slot2\\ScsiMap") +
           "\"210000005E005301\"=dword:00000005\n"
           "\"LunMapping210000005e005301\"=hex:00,00,00,00,00,00,00,00,00,00,00,00\n";
}

// Gives the whole hive as text, so that comparing two strings compares two registry states. A
// failed export is reported here, but the caller still goes on with whatever text there is.
std::string Export() {
    std::string text;
    const reg::RegFileResult result = reg::ExportRegText("", text);
    EXPECT_TRUE(result.ok()) << result.message;
    return text;
}

// The requests that change the driver's state, with their bytes.
struct Request {
    // Equality covers the code and the input bytes, so two requests of the same kind for different
    // targets count as different.
    uint32_t code;
    std::vector<std::byte> input;
    bool operator==(const Request&) const = default;
};

// A datagram socket standing in for /dev/log.
class LogSocket {
  public:
    explicit LogSocket(std::string path) : m_Path(std::move(path)) {
        // Non-blocking, so that Lines() can empty the queue and return instead of waiting for
        // another message.
        m_Fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf cuts a path that does not fit and still ends it with a null byte.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_Path.c_str());
        bind(m_Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ~LogSocket() {
        close(m_Fd);
        // Closing the descriptor does not remove the socket's file, so it is unlinked as well.
        unlink(m_Path.c_str());
    }
    // Each recv takes one datagram, which becomes one line. The loop ends when the queue is empty,
    // as recv then returns -1. A message longer than the buffer would be cut to 4096 bytes.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        char buffer[4096];
        ssize_t got;
        while ((got = recv(m_Fd, buffer, sizeof buffer, 0)) > 0) lines.emplace_back(buffer, got);
        return lines;
    }
    const std::string& Path() const { return m_Path; }

  private:
    std::string m_Path;
    int m_Fd = -1;
};

using Change = std::function<void(Adapter&, MappingEdit&)>;

// One save with its two ways back. The rollback must send the listed codes, and `undo` must lead
// the driver to hear exactly the same requests, bytes included.
struct RollbackCase {
    const char* name;
    Change change;                   // made, then rolled back
    Change undo;                     // the same undone by hand, through the same edits
    std::vector<uint32_t> requests;  // what the driver hears of the rollback
};

void PrintTo(const RollbackCase& c, std::ostream* os) {
    *os << c.name;
}

const RollbackCase kRollbackCases[] = {
    {"BindTarget",
     [](Adapter&, MappingEdit& e) { ASSERT_TRUE(e.Bind(kTargetB, 7).ok()); },
     [](Adapter&, MappingEdit& e) { ASSERT_TRUE(e.Unbind(kTargetB).ok()); },
     {driver::kUnbindTarget}},
    {"UnbindTargetWithItsLunMap",
     [](Adapter&, MappingEdit& e) { ASSERT_TRUE(e.Unbind(kTargetA).ok()); },
     [](Adapter&, MappingEdit& e) {
         // Unbinding also dropped the target's LUN mapping, so undoing it by hand takes a new
         // binding and then the LUN.
         ASSERT_TRUE(e.Bind(kTargetA, 5).ok());
         ASSERT_TRUE(e.AddLun(kTargetA, kLun0, 0, std::nullopt).ok());
     },
     {driver::kBindTarget, driver::kRescan}},
    {"RebindTarget",
     [](Adapter&, MappingEdit& e) { ASSERT_TRUE(e.Rebind(kTargetA, 9).ok()); },
     [](Adapter&, MappingEdit& e) {
         // A rebind loses the LUN mapping too. Going back to 5 alone would not restore it, hence
         // the AddLun.
         ASSERT_TRUE(e.Rebind(kTargetA, 5).ok());
         ASSERT_TRUE(e.AddLun(kTargetA, kLun0, 0, std::nullopt).ok());
     },
     {driver::kUnbindTarget, driver::kBindTarget, driver::kRescan}},
    {"AddLun",
     [](Adapter&, MappingEdit& e) { ASSERT_TRUE(e.AddLun(kTargetA, kLun1, 3, std::nullopt).ok()); },
     [](Adapter&, MappingEdit& e) { ASSERT_TRUE(e.DeleteLun(kTargetA, kLun1).ok()); },
     {driver::kUnmapLun, driver::kRescan}},
    {"DeleteLun",
     [](Adapter&, MappingEdit& e) { ASSERT_TRUE(e.DeleteLun(kTargetA, kLun0).ok()); },
     [](Adapter&, MappingEdit& e) { ASSERT_TRUE(e.AddLun(kTargetA, kLun0, 0, std::nullopt).ok()); },
     {driver::kRescan}},
    {"ParameterToItsDefaultAndPollList",
     [](Adapter& a, MappingEdit& e) {
         a.ALTOV = 15;  // the default: the value goes from the key
         ASSERT_TRUE(e.AddPollAddress(0xE2).ok());
     },
     [](Adapter& a, MappingEdit& e) {
         a.ALTOV = 0x63;
         ASSERT_TRUE(e.DeletePollAddress(0xE2).ok());
     },
     {}},
};

class ConfigHistoryTest : public ModelTest {
  protected:
    // The base set-up runs first, then every test starts from the same fabric and the same
    // registry contents.
    void SetUp() override {
        ModelTest::SetUp();
        UseFabric(kFabric);
        Import(Baseline());
    }

    // Loads the adapter, makes the change through the model's edits and saves.
    void Save(const Change& change) {
        // The defaults and the adapter are built anew for each save, so that a save made after a
        // rollback starts from what the registry holds then.
        ParameterSet defaults;
        ASSERT_EQ(InitGlobals(defaults), 0);
        Adapter adapter(defaults);
        ASSERT_TRUE(adapter.Attach(0, 1, 2));
        adapter.ReadValues();
        MappingEdit edit(adapter, StoredRules(adapter));
        change(adapter, edit);
        // An ASSERT that fails inside the change returns only from that lambda. Without this check
        // a half-made change would still be written.
        if (HasFatalFailure()) return;
        ASSERT_EQ(adapter.WriteValues(), 0);
    }

    // Keeps the journal's order and leaves out other requests, such as reads, because a rollback
    // and a hand-made undo may differ in what they read.
    std::vector<Request> DriverChanges() const {
        std::vector<Request> requests;
        for (const sim::JournalEntry& entry : m_Sim->Requests())
            if (entry.code == driver::kBindTarget || entry.code == driver::kUnbindTarget ||
                entry.code == driver::kUnmapLun || entry.code == driver::kRescan)
                requests.push_back({entry.code, entry.input});
        return requests;
    }

    // Names the author for the saves of the whole test; the recorded program and command are
    // checked against these two texts.
    reg::AuthorScope m_Author{reg::Author{"pmrctl", "pmrctl test"}};
};

class RollbackTest : public ConfigHistoryTest, public testing::WithParamInterface<RollbackCase> {};

TEST_P(RollbackTest, RestoresTheHiveAndTellsTheDriverAsTheUndoByHand) {
    const std::string before = Export();
    Save(GetParam().change);
    // Taken right after the save, since every further save or rollback moves it on. 0 means that
    // nothing was recorded.
    const int64_t changed = reg::LastRecordedSet();
    ASSERT_NE(changed, 0);
    const std::string after = Export();
    ASSERT_NE(after, before);

    // Removes the requests of the save itself, so that only those of the rollback are compared.
    m_Sim->ClearJournal();
    const RollbackOutcome outcome = RollBack(PlanRollback(changed));
    ASSERT_TRUE(outcome.ok()) << outcome.failure;
    EXPECT_TRUE(outcome.driverRefusals.empty());
    EXPECT_EQ(Export(), before);
    const std::vector<Request> rolledBack = DriverChanges();
    std::vector<uint32_t> codes;
    // The codes are compared with the table first; the bytes are checked further down against the
    // undo by hand.
    for (const Request& request : rolledBack) codes.push_back(request.code);
    EXPECT_EQ(codes, GetParam().requests);

    // The same change again, then undone by hand from the same state.
    Save(GetParam().change);
    // Both ways back have to start from the same registry state, or comparing their requests would
    // mean nothing.
    ASSERT_EQ(Export(), after);
    m_Sim->ClearJournal();
    Save(GetParam().undo);
    EXPECT_EQ(rolledBack, DriverChanges());

    reg::ChangeSet recorded;
    // A rollback is recorded as a change set of its own. The two sets point at each other, through
    // `undoes` in the new one and `undoneBy` in the old one.
    ASSERT_EQ(reg::ReadChangeSet(outcome.recorded, recorded), reg::kSuccess);
    EXPECT_EQ(recorded.undoes, changed);
    reg::ChangeSet undone;
    ASSERT_EQ(reg::ReadChangeSet(changed, undone), reg::kSuccess);
    EXPECT_EQ(undone.undoneBy, outcome.recorded);
    EXPECT_EQ(undone.state, reg::SetState::kRolledBack);
}

INSTANTIATE_TEST_SUITE_P(Saves, RollbackTest, testing::ValuesIn(kRollbackCases),
                         test_support::CaseName());

TEST_F(ConfigHistoryTest, ASaveRecordsExactlyTheValuesItChanged) {
    // Only two values differ from the baseline, so the set must hold two, although the save goes
    // through all parameters.
    Save([](Adapter& a, MappingEdit& e) {
        a.LinkDownTimer = 60;
        ASSERT_TRUE(e.Bind(kTargetB, 7).ok());
    });
    reg::ChangeSet set;
    ASSERT_EQ(reg::ReadChangeSet(reg::LastRecordedSet(), set), reg::kSuccess);
    EXPECT_EQ(set.program, "pmrctl");
    EXPECT_EQ(set.command, "pmrctl test");
    EXPECT_EQ(set.uid, getuid());
    ASSERT_EQ(set.values.size(), 2u);
    EXPECT_EQ(set.values[0].key, kAdapterKey);
    EXPECT_EQ(set.values[0].name, "LinkDownTimer");
    // A dword is stored with its lowest byte first: 0x2d is 45, the baseline timer, and the empty
    // braces are zero bytes.
    EXPECT_EQ(set.values[0].before.data, (std::vector<std::byte>{std::byte{0x2d}, {}, {}, {}}));
    EXPECT_EQ(set.values[0].after.data, (std::vector<std::byte>{std::byte{60}, {}, {}, {}}));
    EXPECT_EQ(set.values[1].key, kScsiMap);
    EXPECT_EQ(set.values[1].name, "210000005E005302");
    // The binding did not exist before the save, which is recorded as not present and not as a
    // zero value.
    EXPECT_FALSE(set.values[1].before.present);
    EXPECT_EQ(set.values[1].after.type, uint32_t{reg::kDword});
}

TEST_F(ConfigHistoryTest, RemoveAdapterAndNodeWwnAreRecordedAndRolledBack) {
    const std::string before = Export();
    ParameterSet defaults;
    ASSERT_EQ(InitGlobals(defaults), 0);
    {
        Adapter adapter(defaults);
        ASSERT_TRUE(adapter.Attach(0, 1, 2));
        // The baseline has four values in the adapter key and two in ScsiMap; with the two keys
        // that makes the 8 entries expected below.
        ASSERT_EQ(adapter.RemoveKey(), reg::kSuccess);
    }
    const int64_t removed = reg::LastRecordedSet();
    // Records a second, later set, with two values of its own.
    ASSERT_TRUE(WriteNodeWwnSettings({0x5E0053, true}));
    reg::ChangeSet set;
    ASSERT_EQ(reg::ReadChangeSet(removed, set), reg::kSuccess);
    // Every value of the key and its subkey, then the two keys themselves.
    EXPECT_EQ(set.values.size(), 8u);
    ASSERT_EQ(reg::ReadChangeSet(reg::LastRecordedSet(), set), reg::kSuccess);
    EXPECT_EQ(set.values.size(), 2u);

    // Names only the older set, yet the export has to equal `before`. So the rollback also takes
    // back the node WWN set recorded after it.
    const RollbackOutcome outcome = RollBack(PlanRollback(removed));
    ASSERT_TRUE(outcome.ok()) << outcome.failure;
    EXPECT_EQ(Export(), before);
}

TEST_F(ConfigHistoryTest, AValueChangedOutsideTheHistoryRefusesTheRollback) {
    Save([](Adapter& a, MappingEdit&) { a.LinkDownTimer = 60; });
    const int64_t changed = reg::LastRecordedSet();
    {
        // An empty author replaces the test's own for this block, which keeps the import out of
        // the history.
        const reg::AuthorScope nobody(std::nullopt);
        Import(RegKey("\\Bus1Slot2") + "\"LinkDownTimer\"=dword:00000050\n");
    }
    const std::string now = Export();
    // The last recorded value is 60, but the hive now holds 0x50, which is 80. The plan must
    // refuse, since a rollback would overwrite a change the history knows nothing of.
    const RollbackPlan plan = PlanRollback(changed);
    EXPECT_NE(plan.refusal.find("Bus1Slot2\\LinkDownTimer was changed outside the history since "
                                "change set " +
                                std::to_string(changed)),
              std::string::npos)
        << plan.refusal;
    // Carrying out a refused plan must fail and leave the hive as it was.
    EXPECT_FALSE(RollBack(plan).ok());
    EXPECT_EQ(Export(), now);
    EXPECT_NE(PlanRollback(changed + 100).refusal.find("there is no change set"),
              std::string::npos);
}

TEST_F(ConfigHistoryTest, EachChangedValueGoesToTheSystemLogWithUserAndAdapter) {
    // Bound before the save, because a datagram sent to a path without a socket is lost.
    LogSocket log(m_Dir + "/log.socket");
    const logging::SystemLogScope destination(log.Path());
    RecordChanges("pmrctl", "pmrctl test");
    Save([](Adapter& a, MappingEdit& e) {
        a.LinkDownTimer = 60;
        ASSERT_TRUE(e.Unbind(kTargetA).ok());
    });
    // Clears the callback for recorded changes while the socket still exists.
    reg::OnChangeRecorded(nullptr);
    const std::string id = std::to_string(reg::LastRecordedSet());
    const std::vector<std::string> lines = log.Lines();
    // One line for the timer, one for the binding and one for the LUN mapping that goes with it.
    ASSERT_EQ(lines.size(), 3u);
    // 13 is the syslog priority: facility 1 (user) times 8 plus severity 5 (notice).
    const std::string head = "<13>pmrctl[" + std::to_string(getpid()) + "]: change set " + id;
    for (const std::string& line : lines) EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    EXPECT_NE(lines[0].find("(uid " + std::to_string(getuid()) +
                            "), adapter Bus1Slot2: Bus1Slot2\\LinkDownTimer: dword:0000002d -> "
                            "dword:0000003c"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("adapter Bus1Slot2: Bus1Slot2\\ScsiMap\\210000005E005301: "
                            "dword:00000005 -> (none)"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("ScsiMap\\LunMapping210000005e005301: hex:"), std::string::npos)
        << lines[2];
}

// Writers killed at random moments leave the change and its record
// together: whatever the hive holds beyond the baseline is recorded, and
// what is recorded is what it holds.
TEST_F(ConfigHistoryTest, AKilledSaveLeavesChangeAndRecordTogether) {
    const std::string before = Export();
    // The parent lets go of the hive before it starts a child, and does so again at the end of
    // each round.
    reg::CloseHive();
    auto write = [] {
        // The child sets its own author, so that its saves are recorded. The return values 1, 2
        // and 3 tell which step failed.
        const reg::AuthorScope author(reg::Author{"pmrctl", "killed"});
        ParameterSet defaults;
        if (InitGlobals(defaults) != 0) return 1;
        for (int round = 0; round < 20; ++round) {
            Adapter adapter(defaults);
            if (!adapter.Attach(0, 1, 2) || adapter.ReadValues() != 0) return 2;
            // Both values change in every round, 100 to 119 and 200 to 219, so each of the 20
            // saves has something to record.
            adapter.LinkDownTimer = 100 + round;
            adapter.ALTOV = 200 + round;
            if (adapter.WriteValues() != 0) return 3;
        }
        return 0;
    };
    // Times one undisturbed run. The kill delays are drawn from 0 to this length, so that they
    // fall anywhere between the child's start and its end.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(Spawn(write)), 0);
    const long whole = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    // The fixed seed repeats the same random sequence, but the delays still scale with the time
    // measured in this run.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<long> delay(0, whole);
    int64_t seen = 0;  // the sets of earlier rounds, rolled back already
    {
        std::vector<reg::ChangeSet> sets;
        ASSERT_EQ(reg::ListChangeSets(1, "", sets), reg::kSuccess);
        ASSERT_EQ(sets.size(), 1u);
        // The list starts with the newest set and the child recorded 20 in a row. If the newest is
        // 20, the first is 20 - 19 = 1, and rolling that back undoes them all.
        ASSERT_TRUE(RollBack(PlanRollback(sets.front().id - 19)).ok());
        // This is the set that the rollback itself recorded. A later id therefore comes from a
        // killed writer.
        seen = reg::LastRecordedSet();
        ASSERT_EQ(Export(), before);
        reg::CloseHive();
    }
    for (int round = 0; round < 12; ++round) {
        const long micros = delay(random);
        SCOPED_TRACE("killed after " + std::to_string(micros) + " us");
        const pid_t child = Spawn(write);
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
        kill(child, SIGKILL);
        // Waits until the child is really gone before the parent opens the hive.
        Wait(child);
        std::vector<reg::ChangeSet> sets;
        ASSERT_EQ(reg::ListChangeSets(0, "", sets), reg::kSuccess);
        ASSERT_FALSE(sets.empty());
        // The child died before it recorded any save, so the hive must still be the baseline. A
        // change without a record would show up here.
        if (sets.front().id == seen) {
            EXPECT_EQ(Export(), before);
            reg::CloseHive();
            continue;
        }
        // The plan checks that the hive holds what the newest record says;
        // rolled back, the hive is the baseline again.
        const RollbackPlan plan = PlanRollback(seen + 1);
        // seen + 1 is the first set of this round's child, so the plan covers all the saves it
        // completed.
        ASSERT_TRUE(plan.ok()) << plan.refusal;
        const RollbackOutcome outcome = RollBack(plan);
        ASSERT_TRUE(outcome.ok()) << outcome.failure;
        EXPECT_EQ(Export(), before);
        // The rollback has added a set too, so the mark moves past it; otherwise the next round
        // would take that set for a save by its child.
        seen = reg::LastRecordedSet();
        reg::CloseHive();
    }
}

}  // namespace
