// pmrctl's mapping writes tell the truth: a driver that refuses a request is
// a failure with its own exit code, an adapter whose device cannot be opened
// is unreachable (never absent), and no driver at all is said once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "driver/records.h"
#include "platform/registry/reg_file.h"
#include "tests/pmrctl/lying_daemon.h"
#include "tests/pmrctl/pmrctl_fixture.h"

namespace pmrctl_test {
namespace {

using nlohmann::json;

// kBound already has a binding at SCSI ID 5, which is why the config apply test can list it there
// and expect no change for it. kFree has none until a test binds it.
const std::string kBound = "200000005E005301";
const std::string kFree = "200000005E005302";

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// pmrctl against a daemon that refuses the requests the test names.
class DriverRefusal : public PmrctlTest {
  protected:
    // The daemon is a local object, so it serves until Run has returned and is gone afterwards.
    // Checks on the hive made by the caller therefore see what pmrctl left behind.
    ProgramResult RunRefusing(const std::vector<std::string>& args, std::vector<uint32_t> codes) {
        const std::string sockets = m_Hive.Dir() + "/sockets";
        mkdir(sockets.c_str(), 0700);
        LyingDaemon daemon(kFabric, sockets, [codes](uint32_t code, LyingDaemon::Reply& reply) {
            // A request not named keeps the reply it already has, so pmrctl gets as far as the
            // refused one. With an empty list nothing is refused.
            if (std::find(codes.begin(), codes.end(), code) == codes.end()) return;
            reply.ok = false;
            reply.error = 31;  // a device that does not work
            reply.bytesReturned = 0;
        });
        return Run(args, "socket:" + sockets);
    }
};

// The registry is written even though the driver says no. Exit code 4 tells this apart from code
// 1, where the tests below expect an unchanged hive, and the message must say that the binding was
// stored.
TEST_F(DriverRefusal, ARefusedBindIsStoredAndSaidWithExitCodeFour) {
    const ProgramResult result =
        RunRefusing({"bind", "Bus1Slot2", kFree, "7"}, {driver::kBindTarget});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.err.find("BindTarget"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("31"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("stored"), std::string::npos) << result.err;
    // The stored ID is the proof that the refusal did not undo the write.
    EXPECT_EQ(Dword(kScsiMapKey, kFree), 7u);
}

TEST_F(DriverRefusal, ARefusedRescanFailsTheLunMapEdit) {
    // This runs before RunRefusing creates its daemon, so the lunmap command is the one that meets
    // the refused Rescan.
    ASSERT_EQ(Run({"set", "Bus1Slot2", "MapLuns=2"}).exitCode, 0);
    const ProgramResult result = RunRefusing(
        {"lunmap", "Bus1Slot2", kBound, "add", "0001000000000000", "3"}, {driver::kRescan});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.err.find("Rescan"), std::string::npos) << result.err;
}

// A reset stores nothing to look up afterwards, so the exit code and the name of the request are
// what can be checked.
TEST_F(DriverRefusal, ARefusedBusResetFails) {
    const ProgramResult result = RunRefusing({"reset-bus", "Bus1Slot2"}, {driver::kResetBus});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.err.find("ResetBus"), std::string::npos) << result.err;
}

// With --json a change stored but refused is one document: the result with
// the refusal as its "error".
TEST_F(DriverRefusal, WithJsonARefusedBindIsOneDocumentHoldingResultAndError) {
    const ProgramResult result =
        RunRefusing({"--json", "bind", "Bus1Slot2", kFree, "7"}, {driver::kBindTarget});
    EXPECT_EQ(result.exitCode, 4);
    const json document = json::parse(result.out);  // a second document fails to parse
    // Index 1 because the binding of kBound comes first. The result shows the new binding as made,
    // since it is in the registry whatever the driver answered.
    EXPECT_EQ(document["bindings"][1],
              json::parse(R"({"wwpn": ")" + kFree + R"(", "scsi_id": 7, "present": true})"));
    const json& error = document["error"];
    EXPECT_EQ(error["request"], "BindTarget " + kFree + " at SCSI ID 7");
    EXPECT_EQ(error["code"], 31);
    // The refusal appears twice: as the error itself and as the one element of the list, which has
    // room for several refused requests.
    EXPECT_EQ(error["driver_refusals"], json::parse(R"([{"request": "BindTarget )" + kFree +
                                                    R"( at SCSI ID 7", "code": 31}])"));
}

// config apply stores the document and then says what the driver refused.
TEST_F(DriverRefusal, ARefusedRequestOfConfigApplyIsExitCodeFour) {
    const std::string document = m_Hive.Dir() + "/document.json";
    // The temporary stream closes at the end of this statement, so the document is complete on
    // disk before pmrctl reads it.
    std::ofstream(document) << R"({"adapters": {"Bus1Slot2": {"bindings": [
        {"wwpn": ")" << kBound
                            << R"(", "scsi_id": 5}, {"wwpn": ")" << kFree
                            << R"(", "scsi_id": 9}]}}})";
    const ProgramResult result =
        RunRefusing({"--json", "config", "apply", document}, {driver::kBindTarget});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.err.find("Bus1Slot2 BindTarget " + kFree + " at SCSI ID 9: error 31"),
              std::string::npos)
        << result.err;
    const json outcome = json::parse(result.out);
    // The document holds two bindings but just one is a change: kBound is already at SCSI ID 5, so
    // it is neither reported nor sent as a bind. A second BindTarget would be refused as well and
    // appear in the errors.
    EXPECT_EQ(outcome["changes"],
              json::parse(R"(["Bus1Slot2 bind )" + kFree + R"( to SCSI ID 9"])"));
    EXPECT_EQ(outcome["error"]["code"], 31);
    EXPECT_EQ(Dword(kScsiMapKey, kFree), 9u);
}

// The counterpart to the refused bind: same daemon, same command, no refusal. It shows that exit
// code 4 comes from the refusal and not from running against this daemon.
TEST_F(DriverRefusal, AnAcceptedBindExitsZero) {
    const ProgramResult result = RunRefusing({"bind", "Bus1Slot2", kFree, "7"}, {});
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// Bus1Slot2's device is busy: it is there, but cannot be opened (nor can it
// be told from Bus3Slot1's).
const char* kBusyFabric = R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "state": "busy",
    "nodes": [{"wwpn": "200000005E005303", "fc_id": "0000E3", "present": false}]}]})";

// The adapter keys are in the registry, but the one device is busy. Commands that change something
// must stop here, because pmrctl cannot tell which adapter the device belongs to.
class Unreachable : public PmrctlHiveTest {
  protected:
    void SetUp() override { Prepare(kRegistry, kBusyFabric); }
};

// An adapter that merely looks missing may still be there, so its settings must survive the
// attempt.
TEST_F(Unreachable, RemoveRefusesAnAdapterItCannotReach) {
    const std::string before = Hive();
    const ProgramResult result = Run({"remove", "Bus1Slot2"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("unreachable"), std::string::npos) << result.err;
    EXPECT_EQ(Hive(), before);
}

// Even --force does not get past an unreachable adapter; the binding must not be stored.
TEST_F(Unreachable, ForceRefusesToBindOnAnAdapterItCannotReach) {
    const std::string before = Hive();
    const ProgramResult result = Run({"bind", "Bus1Slot2", "200000005E005303", "9", "--force"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("unreachable"), std::string::npos) << result.err;
    EXPECT_EQ(Hive(), before);
}

// In JSON the two states are separate fields: "present" is false in both cases, and "unreachable"
// tells a busy device from one that is gone. A reader who looked at "present" alone would miss the
// difference.
TEST_F(Unreachable, AdaptersSaysUnreachableNotAbsent) {
    const ProgramResult result = Run({"adapters", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json list = json::parse(result.out)["adapters"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["key"], "Bus1Slot2");
    EXPECT_EQ(list[0]["present"], false);
    EXPECT_EQ(list[0]["unreachable"], true);
    const ProgramResult text = Run({"adapters"});
    EXPECT_NE(text.out.find("unreachable"), std::string::npos) << text.out;
}

// A valid fabric with an empty device list, so no adapter in the registry has a device to answer
// for it.
class NoDriver : public PmrctlHiveTest {
  protected:
    void SetUp() override { Prepare(kRegistry, R"({"devices": []})"); }
};

// A missing driver is a notice, not a failure: the exit code stays 0. Counting line breaks as well
// as the variable name makes sure that no second message, however worded, is printed for another
// adapter.
TEST_F(NoDriver, IsSaidOnceNamingTheDeviceVariable) {
    const ProgramResult result = Run({"adapters"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Count(result.err, "PMRPORT_DEVICES"), 1u) << result.err;
    EXPECT_EQ(Count(result.err, "\n"), 1u) << result.err;
}

TEST_F(NoDriver, IsNotSaidWhenADeviceAnswers) {
    // Replaces the empty fabric from SetUp. The temporary stream is closed by the end of the
    // statement, so the next run reads the full text.
    std::ofstream(FabricPath()) << kFabric;
    const ProgramResult result = Run({"adapters"});
    EXPECT_EQ(result.err, "");
}

// A bound target at FC ID 0, and a LUN map holding an entry flagged deleted.
const char* kZeroFabric = R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "nodes": [
    {"wwpn": "200000005E005301", "fc_id": "000000",
     "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"},
              {"lun": "0001000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"}]}]}]})";

// SetUp puts a LUN map for kBound straight into the registry, because the tests need an entry
// already flagged deleted before their first command.
class LunMapEdits : public PmrctlHiveTest {
  protected:
    void SetUp() override {
        Prepare(kRegistry, kZeroFabric);
        // The value name spells the WWPN in lower case while kBound has capitals; both mean the
        // same target. A failed import is fatal here, so the test body does not run on a hive
        // without the map.
        ASSERT_TRUE(reg::ImportRegText(
                        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" +
                        kAdapterKey + "]\n\"MapLuns\"=dword:00000002\n\n[HKEY_LOCAL_MACHINE\\" +
                        kScsiMapKey +
                        "]\n\"LunMapping200000005e005301\"=hex:00,00,00,00,00,00,01,00,04,01,00,"
                        "00\n")
                        .ok());
        reg::CloseHive();
    }
};

// An FC ID of 000000 is a target like another one. Code that took zero to mean "not found" would
// not discover the LUN, and the add would fail.
TEST_F(LunMapEdits, AddDiscoversATargetAtFcIdZero) {
    const ProgramResult result =
        Run({"lunmap", "Bus1Slot2", kBound, "add", "0000000000000000", "2"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("0000000000000000  NT LUN   2"), std::string::npos) << result.out;
}

// The flagged entry must be reused: the result is a single entry with NT LUN 6 and the flag off. A
// second entry for the same FC LUN, or one still marked deleted, fails the comparison.
TEST_F(LunMapEdits, AddOfALunFlaggedDeletedStoresItLive) {
    const ProgramResult result =
        Run({"lunmap", "Bus1Slot2", kBound, "add", "0001000000000000", "6", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(json::parse(result.out)["entries"],
              json::parse(R"([{"fc_lun": "0001000000000000", "nt_lun": 6, "deleted": false}])"));
}

// The OEMCode profile holds for pmrctl as for the window: a change made with
// a control the profile hides is refused with the reason, nothing written.
struct ProfileCase {
    const char* name;
    // Must be a single digit, 0 to 9: the test appends it to seven zeros to make the eight digits
    // of a dword, so 3 becomes 00000003.
    uint32_t oemCode;
    std::vector<std::string> args;
    // When set, it is also the end of the expected message, right after "offers no".
    const char* refusal;  // null: the profile offers the change
};

// Builds on LunMapEdits so that the target has a LUN map, which the cases that disable the mapping
// work on.
class ProfileOffers : public LunMapEdits, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileOffers, AChangeTheProfileHidesIsRefused) {
    const ProfileCase& c = GetParam();
    ASSERT_TRUE(reg::ImportRegText("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" +
                                   std::string(kServiceKeyPath) + "]\n\"OEMCode\"=dword:0000000" +
                                   std::to_string(c.oemCode) + "\n")
                    .ok());
    reg::CloseHive();
    // Read after OEMCode is stored; otherwise the import itself would count as a change and the
    // test could not tell who wrote.
    const std::string before = Hive();
    const ProgramResult result = Run(c.args);
    if (c.refusal == nullptr) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // A change the profile offers must really reach the hive; exit code 0 alone would also fit
        // a command that did nothing.
        EXPECT_NE(Hive(), before);
        return;
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(std::string("the profile of OEMCode ") + std::to_string(c.oemCode) +
                              " offers no " + c.refusal),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Hive(), before);
}

// Each kind of change appears twice, once under a code that hides its control and once under a
// code that shows it. No code here hides everything: 3 hides the poll list but shows NsQueryAll,
// and 2 does the reverse.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileOffers,
    ::testing::Values(
        ProfileCase{"LunMappingSwitchHidden",
                    3,
                    {"lunmap", "Bus1Slot2", kBound, "disable"},
                    "switch of a target's LUN mapping"},
        ProfileCase{
            "LunMappingSwitchShown", 1, {"lunmap", "Bus1Slot2", kBound, "disable"}, nullptr},
        ProfileCase{"PollListHidden", 3, {"poll", "Bus1Slot2", "add", "EF"}, "static poll list"},
        ProfileCase{"PollListShown", 2, {"poll", "Bus1Slot2", "add", "EF"}, nullptr},
        ProfileCase{
            "CheckBoxHidden", 2, {"set", "Bus1Slot2", "NsQueryAll=0"}, "control for NsQueryAll"},
        ProfileCase{"CheckBoxShown", 3, {"set", "Bus1Slot2", "NsQueryAll=0"}, nullptr},
        ProfileCase{
            "NetworkDialogHidden", 3, {"set", "Bus1Slot2", "mtu=2000"}, "control for Network"},
        ProfileCase{"NetworkDialogShown", 1, {"set", "Bus1Slot2", "mtu=2000"}, nullptr}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace pmrctl_test
