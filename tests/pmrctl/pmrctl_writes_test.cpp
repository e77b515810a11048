// pmrctl set, bind, unbind, rebind and lunmap: what each stores, and that a
// refused command writes nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"

namespace pmrctl_test {
namespace {

using Writes = PmrctlTest;

// Eleven settings in one command, with names in either letter case and numbers in decimal or hex.
// Some name a whole parameter, others only one part of it, and the parts of one parameter must be
// merged into a single stored value.
TEST_F(Writes, SetStoresOnlyWhatDiffersFromTheServiceLevel) {
    const ProgramResult result =
        Run({"set", "Bus1Slot2", "altov=15", "EDTOV=0xbb8", "MaximumLun=64", "mtu=9000",
             "networking=on", "class=2", "fcp-poll=off", "max-latency=3", "min-ios=0x10",
             "max-ios=500", "host-pointers=on", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // ALTOV back at its built-in default and EDTOV at the service's: neither stored.
    EXPECT_EQ(Dword(kAdapterKey, "ALTOV"), std::nullopt);
    EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), std::nullopt);
    // 64 differs from the 32 in force before, so it is stored on the adapter's own key.
    EXPECT_EQ(Dword(kAdapterKey, "MaximumLun"), 64u);
    // The MTU sits in the low 16 bits. networking=on, class=2 and fcp-poll=off set the three top
    // bits; the show test further down leaves fcp-poll on and gets 0xC0000000, so bit 29 is the
    // one that turns polling off.
    EXPECT_EQ(Dword(kAdapterKey, "Network"), 0xE0000000u | 9000);
    // The latency goes into the bits from 8 up and the minimum count into the low eight: 3 * 256 +
    // 16 = 784, with min-ios given as 0x10.
    EXPECT_EQ(Dword(kAdapterKey, "InterruptCoalesce"), 3u * 256 + 16);
    EXPECT_EQ(Dword(kAdapterKey, "IosPerInterrupt"), 500u);
    // A switch is stored as one of two numbers here: on is 3200 and off is 0, and any other number
    // is refused (see HgpOffset=5 below).
    EXPECT_EQ(Dword(kAdapterKey, "HgpOffset"), 3200u);
    const auto changed = nlohmann::json::parse(result.out)["changed"];
    // Entries count parameters, not settings. The eleven settings fall on seven parameters, as
    // four of them share Network and two share InterruptCoalesce, and six of the seven changed.
    ASSERT_EQ(changed.size(), 6u);
    EXPECT_EQ(changed[0], (nlohmann::json{{"name", "MaximumLun"}, {"old", 32}, {"new", 64}}));
}

// ALTOV is 99 on this adapter already. The whole hive text is compared, so even a rewrite that
// touched some other value would show.
TEST_F(Writes, SetOfTheStoredValuesChangesNothing) {
    const std::string before = Hive();
    const ProgramResult result = Run({"set", "Bus1Slot2", "ALTOV=99"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "nothing changed\n");
    EXPECT_EQ(Hive(), before);
}

TEST_F(Writes, BindUnbindAndRebindStoreTheTable) {
    // The port name is given in lower case and looked up in upper case below, so the command
    // settles the spelling before it stores the name.
    ASSERT_EQ(Run({"bind", "Bus1Slot2", "200000005e005302", "7"}).exitCode, 0);
    EXPECT_EQ(Dword(kScsiMapKey, "200000005E005302"), 7u);
    ASSERT_EQ(Run({"rebind", "Bus1Slot2", "200000005E005302", "9"}).exitCode, 0);
    EXPECT_EQ(Dword(kScsiMapKey, "200000005E005302"), 9u);
    // This target is bound in the fixture's hive already, so after the unbind the JSON lists only
    // the one bound and rebound above, at its new ID 9.
    const ProgramResult result = Run({"unbind", "Bus1Slot2", "200000005E005301", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Dword(kScsiMapKey, "200000005E005301"), std::nullopt);
    EXPECT_EQ(
        nlohmann::json::parse(result.out)["bindings"],
        nlohmann::json::parse(R"([{"wwpn": "200000005E005302", "scsi_id": 9, "present": true}])"));
}

// --force takes the place of the check that the adapter sees the target; without it the same port
// name is refused. ID 0 is the low end of 0-127, and comparing with 0u tells a stored zero from a
// missing value, which would be std::nullopt.
TEST_F(Writes, ForceBindsAnAbsentTarget) {
    const ProgramResult result = Run({"bind", "Bus1Slot2", "200000005E005303", "0", "--force"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Dword(kScsiMapKey, "200000005E005303"), 0u);
}

TEST_F(Writes, LunMapAddDeleteDisableAndEnable) {
    // LUN mapping is off in the fixture's hive and every lunmap action would be refused, so it has
    // to be turned on first.
    ASSERT_EQ(Run({"set", "Bus1Slot2", "MapLuns=2"}).exitCode, 0);
    const std::vector<std::string> lunmap{"lunmap", "Bus1Slot2", "200000005E005301"};
    // Puts the given words after the common start of the command. It copies lunmap on each call,
    // so no call sees the words of an earlier one.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = lunmap;
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    };
    ProgramResult result = with({"add", "0001000000000000", "3"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0001000000000000  NT LUN   3\n");
    ASSERT_EQ(with({"add", "0000000000000000", "0"}).exitCode, 0);
    // Deleting one of the two mappings must leave the other alone: the list below holds only LUN
    // 0, and the deleted LUN is gone from it.
    ASSERT_EQ(with({"delete", "0001000000000000"}).exitCode, 0);
    result = with({"list", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out)["entries"],
              nlohmann::json::parse(
                  R"([{"fc_lun": "0000000000000000", "nt_lun": 0, "deleted": false}])"));
    ASSERT_EQ(with({"disable"}).exitCode, 0);
    // With no action word the command prints the state of the target's mapping.
    EXPECT_EQ(with({}).out, "Lun Mapping Disabled\n");
    ASSERT_EQ(with({"enable"}).exitCode, 0);
    // Enabling removes the LunMapping value altogether. The mapping of LUN 0 that existed before
    // the disable does not come back.
    EXPECT_EQ(Hive().find("LunMapping"), std::string::npos) << "enabled again with no map";
}

// One test body serves the three tables below. Each case gives a name, the arguments, the exit
// code and a piece of the expected message; exit code 1 stands for a refused change and 2 for a
// wrong use of the command line.
class WriteRefusal : public PmrctlTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WriteRefusal, NothingIsWritten) {
    // The cases count on this state: LUN mapping is on, and LUN 0 of the bound target is mapped to
    // NT LUN 4. Changing it breaks NtLunUsed, MappedAlready and EnableWhenOn.
    ASSERT_EQ(Run({"set", "Bus1Slot2", "MapLuns=2"}).exitCode, 0);
    ASSERT_EQ(
        Run({"lunmap", "Bus1Slot2", "200000005E005301", "add", "0000000000000000", "4"}).exitCode,
        0);
    // Taken after the setup commands, so that only a write by the refused command can make a
    // difference.
    const std::string before = Hive();
    const ProgramResult result = RunRefused(GetParam());
    // Only refusals with exit code 1 are held to a single line of error text; a usage error may
    // print more.
    if (GetParam().exitCode == 1) {
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Hive(), before);
}

// The fixture's hive binds this target to SCSI ID 5, which is why kFree with ID 5 is refused as
// taken. kFree is seen by the adapter but not bound, and kAbsent is not seen, so binding it takes
// --force.
const std::string kBound = "200000005E005301";
const std::string kFree = "200000005E005302";
const std::string kAbsent = "200000005E005303";

// In UnknownName and NotANumber a good ALTOV=5 comes before the bad setting, so they prove that
// all settings are checked before any is written. Range cases sit one step past a limit where they
// can: 0x100000000 is one more than 32 bits hold, and 0x2000 / 256 gives a latency of 32. The low
// 16 bits of 0x80000100 are an MTU of 256. The low bits of 0x000105EA are 1514, a valid MTU, so
// only bit 16 is wrong there.
INSTANTIATE_TEST_SUITE_P(
    Set, WriteRefusal,
    ::testing::Values(
        RefusalCase{"UnknownName",
                    {"set", "Bus1Slot2", "ALTOV=5", "Speed=4"},
                    1,
                    "unknown parameter \"Speed\"; nothing is written"},
        RefusalCase{"NotANumber",
                    {"set", "Bus1Slot2", "ALTOV=5", "EDTOV=12x"},
                    1,
                    "EDTOV: \"12x\" is not a number"},
        RefusalCase{
            "BeyondThirtyTwoBits", {"set", "Bus1Slot2", "EDTOV=0x100000000"}, 1, "not a number"},
        RefusalCase{"FlagTwo", {"set", "Bus1Slot2", "AutoMap=2"}, 1, "AutoMap: 2 is outside 0-1"},
        RefusalCase{"LinkFlagsOne", {"set", "Bus1Slot2", "InitLinkFlags=1"}, 1, "0 or 2"},
        RefusalCase{"MapLunsThree", {"set", "Bus1Slot2", "MapLuns=3"}, 1, "outside 0-2"},
        RefusalCase{
            "MtuLow", {"set", "Bus1Slot2", "mtu=1513"}, 1, "mtu: 1513 is outside 1514-50000"},
        RefusalCase{"MtuHigh", {"set", "Bus1Slot2", "mtu=50001"}, 1, "outside 1514-50000"},
        RefusalCase{"NetworkMtuPart",
                    {"set", "Bus1Slot2", "Network=0x80000100"},
                    1,
                    "Network: its MTU 256 is outside 1514-50000"},
        RefusalCase{
            "NetworkUnusedBits", {"set", "Bus1Slot2", "Network=0x000105EA"}, 1, "bits 16-28"},
        RefusalCase{"CoalesceLatencyPart",
                    {"set", "Bus1Slot2", "InterruptCoalesce=0x2000"},
                    1,
                    "longest latency 32 is outside 0-31"},
        RefusalCase{"CoalesceHighBits",
                    {"set", "Bus1Slot2", "InterruptCoalesce=0x8000"},
                    1,
                    "only bits 0-14"},
        RefusalCase{"MaxLatency", {"set", "Bus1Slot2", "max-latency=32"}, 1, "outside 0-31"},
        RefusalCase{"MinIos", {"set", "Bus1Slot2", "min-ios=256"}, 1, "outside 0-255"},
        RefusalCase{"HgpOffsetNeitherOffNorOn",
                    {"set", "Bus1Slot2", "HgpOffset=5"},
                    1,
                    "HgpOffset: 5 is outside 0 or 3200"},
        RefusalCase{"MaxIos", {"set", "Bus1Slot2", "max-ios=100001"}, 1, "outside 0-100000"},
        RefusalCase{"IosPerInterrupt",
                    {"set", "Bus1Slot2", "IosPerInterrupt=100001"},
                    1,
                    "outside 0-100000"},
        RefusalCase{"Class", {"set", "Bus1Slot2", "class=1"}, 1, "class: \"1\" is not 2 or 3"},
        RefusalCase{"Switch", {"set", "Bus1Slot2", "networking=yes"}, 1, "is not on or off"},
        RefusalCase{"NoEquals", {"set", "Bus1Slot2", "ALTOV"}, 1, "not NAME=VALUE"},
        RefusalCase{"NoSetting", {"set", "Bus1Slot2"}, 2, "NAME=VALUE"}),
    test_support::CaseName());

// IDs run from 0 to 127, so 128 is the first one refused. Zero as a port name is refused even with
// --force, which lifts only the check that the target is seen. An adapter that is absent sees no
// targets, so a bind on it fails with that same message. unbind and rebind both need a binding to
// work on and refuse kFree for the lack of one.
INSTANTIATE_TEST_SUITE_P(
    Bindings, WriteRefusal,
    ::testing::Values(
        RefusalCase{"IdTaken",
                    {"bind", "Bus1Slot2", kFree, "5"},
                    1,
                    "SCSI ID 5 is taken by 200000005E005301"},
        RefusalCase{
            "IdBeyond", {"bind", "Bus1Slot2", kFree, "128"}, 1, "SCSI ID 128 is outside 0-127"},
        // A sign is no part of a number: a usage error.
        RefusalCase{"IdNegative", {"bind", "Bus1Slot2", kFree, "-1"}, 2, "\"-1\" is not a number"},
        RefusalCase{
            "BoundAlready", {"bind", "Bus1Slot2", kBound, "9"}, 1, "bound to SCSI ID 5 already"},
        RefusalCase{"AbsentWithoutForce",
                    {"bind", "Bus1Slot2", kAbsent, "9"},
                    1,
                    "sees no target 200000005E005303 (--force"},
        RefusalCase{"UnknownWithoutForce",
                    {"bind", "Bus1Slot2", "200000005E0053FF", "9"},
                    1,
                    "sees no target"},
        RefusalCase{"NotAWwpn", {"bind", "Bus1Slot2", "2000", "9"}, 1, "not a WWPN"},
        RefusalCase{"WwnZero",
                    {"bind", "Bus1Slot2", "0000000000000000", "9", "--force"},
                    1,
                    "the WWN 0 cannot be bound"},
        RefusalCase{"AbsentAdapter", {"bind", "Bus3Slot1", kFree, "9"}, 1, "sees no target"},
        RefusalCase{"UnbindNotBound", {"unbind", "Bus1Slot2", kFree}, 1, "is not bound"},
        RefusalCase{"RebindTaken", {"rebind", "Bus1Slot2", kBound, "200"}, 1, "outside 0-127"},
        RefusalCase{"RebindNotBound", {"rebind", "Bus1Slot2", kFree, "9"}, 1, "is not bound"}),
    test_support::CaseName());

// Both sides of a mapping must be free: NT LUN 4 is used by LUN 0, and LUN 0 cannot be given a
// second number. An NT LUN beyond the range, 256, gets the same "not free" message as a used one.
// An add also needs a LUN that the target reports, so 0007000000000000 is refused while
// 0001000000000000 gets as far as the NT LUN check.
INSTANTIATE_TEST_SUITE_P(
    LunMap, WriteRefusal,
    ::testing::Values(
        RefusalCase{"NtLunUsed",
                    {"lunmap", "Bus1Slot2", kBound, "add", "0001000000000000", "4"},
                    1,
                    "NT LUN 4 is not free"},
        RefusalCase{"NtLunBeyond",
                    {"lunmap", "Bus1Slot2", kBound, "add", "0001000000000000", "256"},
                    1,
                    "NT LUN 256 is not free"},
        RefusalCase{"MappedAlready",
                    {"lunmap", "Bus1Slot2", kBound, "add", "0000000000000000", "5"},
                    1,
                    "mapped already to NT LUN 4"},
        RefusalCase{"NotReported",
                    {"lunmap", "Bus1Slot2", kBound, "add", "0007000000000000", "5"},
                    1,
                    "reports no LUN 0007000000000000"},
        RefusalCase{"DeleteNotMapped",
                    {"lunmap", "Bus1Slot2", kBound, "delete", "0001000000000000"},
                    1,
                    "holds no 0001000000000000"},
        RefusalCase{
            "EnableWhenOn", {"lunmap", "Bus1Slot2", kBound, "enable"}, 1, "enabled already"},
        RefusalCase{"TargetNotBound", {"lunmap", "Bus1Slot2", kFree, "disable"}, 1, "is not bound"},
        RefusalCase{"MissingNtLun",
                    {"lunmap", "Bus1Slot2", kBound, "add", "0001000000000000"},
                    2,
                    "takes FC_LUN NT_LUN"},
        RefusalCase{"UnknownAction", {"lunmap", "Bus1Slot2", kBound, "frob"}, 2, "frob"}),
    test_support::CaseName());

// Unlike the cases above, this one does not set MapLuns first. The message must name the command
// that turns mapping on, with the adapter filled in.
TEST_F(Writes, LunMapIsRefusedWhileLunMappingIsOff) {
    const std::string before = Hive();
    const ProgramResult result = Run({"lunmap", "Bus1Slot2", kBound, "disable"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "pmrctl: LUN mapping is off on Bus1Slot2 (pmrctl set Bus1Slot2 MapLuns=2)\n");
    EXPECT_EQ(Hive(), before);
}

}  // namespace
}  // namespace pmrctl_test

namespace pmrctl_test {
namespace {

// The reverse of the packing that set does: show has to split a stored number into the same named
// parts that set accepts.
TEST_F(Writes, ShowDecodesTheValuesThatHoldSeveralSettings) {
    ASSERT_EQ(Run({"set", "Bus1Slot2", "MapLuns=1", "mtu=9000", "networking=on", "class=2",
                   "max-latency=3", "min-ios=16"})
                  .exitCode,
              0);
    const ProgramResult result = Run({"show", "Bus1Slot2", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, nlohmann::json> byName;
    const auto shown = nlohmann::json::parse(result.out);
    // Indexed by name, so the checks do not depend on the order in which show lists the
    // parameters.
    for (const auto& p : shown["parameters"]) byName[p["name"]] = p;
    EXPECT_EQ(byName["MapLuns"]["value"], 1);
    EXPECT_EQ(byName["MapLuns"]["parts"],
              (nlohmann::json{{"lun-mapping", "on"}, {"auto-lun-mapping", "on"}}));
    // Two top bits instead of the three in the set test: fcp-poll was not given and stays on,
    // which leaves bit 29 clear.
    EXPECT_EQ(byName["Network"]["value"], 0xC0000000u | 9000);
    EXPECT_EQ(
        byName["Network"]["parts"],
        (nlohmann::json{{"networking", "on"}, {"class", 2}, {"fcp-poll", "on"}, {"mtu", 9000}}));
    EXPECT_EQ(byName["InterruptCoalesce"]["parts"],
              (nlohmann::json{{"max-latency", 3}, {"min-ios", 16}}));
    // ALTOV is a single number, so its entry has no parts member.
    EXPECT_FALSE(byName["ALTOV"].contains("parts"));

    const std::string text = Run({"show", "Bus1Slot2"}).out;
    // The text form gives the value, the level it comes from in parentheses, and then the parts
    // sorted by name, so auto-lun-mapping comes before lun-mapping.
    EXPECT_NE(text.find("MapLuns                           1  (adapter)  auto-lun-mapping=on "
                        "lun-mapping=on\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace pmrctl_test
