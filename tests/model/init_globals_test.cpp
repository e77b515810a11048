/*
 * Runs InitGlobals against a registry hive filled from .reg text and checks its return code, the
 * ParameterSet it fills and the lines it traces. Tests that expect success import a service key
 * with a Start of 0 or 1 first, since other settings make InitGlobals return 1. One parameterized
 * suite covers the decision on Start, another the decoding of single values, whose ignored inputs
 * fall back to the defaults pinned by the first test. The permission test calls InitGlobals in a
 * child process, and the trace test compares a run without a debug sink to one with it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "model/init_globals.h"
#include "model/parameter_catalogue.h"
#include "platform/log/debug_message.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/model_fixture.h"

namespace {

class InitGlobalsTest : public ModelTest {};

TEST_F(InitGlobalsTest, OnlyStartGivesTheCatalogueDefaults) {
    Import(RegKey() + "\"Start\"=dword:00000000\n");
    ParameterSet set;
    // Set beforehand to show that InitGlobals overwrites a field even when the key holds no value
    // for it: 77 must give way to the default 2000.
    set.EDTOV = 77;
    ASSERT_EQ(InitGlobals(set), 0);

    EXPECT_EQ(set.OEMCode, 0u);
    EXPECT_EQ(set.AutoMap, 1u);
    EXPECT_EQ(set.MaximumLun, 32u);
    EXPECT_EQ(set.MaximumQueueDepth, 8u);
    EXPECT_EQ(set.NsQueryAll, 1u);
    EXPECT_EQ(set.InitLinkFlags, 0u);
    EXPECT_EQ(set.ForcePlogi, 1u);
    EXPECT_EQ(set.EDTOV, 2000u);
    EXPECT_EQ(set.ALTOV, 15u);
    EXPECT_EQ(set.RATOV, 2u);
    EXPECT_EQ(set.ARBTOV, 1000u);
    EXPECT_EQ(set.WaitReadyTimeVal, 10u);
    EXPECT_EQ(set.LinkDownTimer, 10u);
    EXPECT_EQ(set.ScanDeviceIdOrder, 1u);
    EXPECT_EQ(set.RegisterForStateChange, 1u);
    EXPECT_EQ(set.MapLuns, 0u);
    EXPECT_EQ(set.AutoMapLuns, 0u);
    EXPECT_EQ(set.Network, 1514u);
    EXPECT_EQ(set.RetryAttempts, 64u);
    EXPECT_EQ(set.RetryTimer, 200u);
    EXPECT_EQ(set.IosPerInterrupt, 128u);
    EXPECT_EQ(set.HgpOffset, 0u);
    EXPECT_EQ(set.UseReportLuns, 0u);
    EXPECT_EQ(set.EnableFailover, 0u);
}

struct StartCase {
    const char* name;
    // A whole .reg section with its key line, so that a case can also store Start as text or leave
    // it out.
    std::string keyText;  // empty: no service key at all
    int result;
};

class StartValueTest : public InitGlobalsTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartValueTest, DriverMustStartAtBootOrSystem) {
    // Importing nothing leaves the service key absent, unlike the Missing case, where the key
    // exists but holds only OEMCode.
    if (!GetParam().keyText.empty()) Import(GetParam().keyText);
    ParameterSet set;
    EXPECT_EQ(InitGlobals(set), GetParam().result);
}

// Only the DWORDs 0 and 1 are accepted. A Start stored as the text "0" counts as unusable, not as
// boot start, and gives 1 just like an absent value or key.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartValueTest,
    ::testing::Values(StartCase{"Boot", RegKey() + "\"Start\"=dword:00000000\n", 0},
                      StartCase{"System", RegKey() + "\"Start\"=dword:00000001\n", 0},
                      StartCase{"Automatic", RegKey() + "\"Start\"=dword:00000002\n", 1},
                      StartCase{"Demand", RegKey() + "\"Start\"=dword:00000003\n", 1},
                      StartCase{"Disabled", RegKey() + "\"Start\"=dword:00000004\n", 1},
                      StartCase{"String", RegKey() + "\"Start\"=\"0\"\n", 1},
                      StartCase{"Missing", RegKey() + "\"OEMCode\"=dword:00000001\n", 1},
                      StartCase{"NoServiceKey", "", 1}),
    test_support::CaseName());

TEST_F(InitGlobalsTest, HiveTheUserCannotWriteIsRefusedLikeMissingRights) {
    Import(RegKey() + "\"Start\"=dword:00000000\n");
    // Closed before the modes change, because a file opened while writable stays writable through
    // that handle after chmod.
    reg::CloseHive();
    // Read-only for everyone, so that it is so also where the tests do not run
    // as root and the child stays the hive's owner.
    ASSERT_EQ(::chmod(m_Dir.c_str(), 0555), 0);
    // The directory is locked as well as the file, since SQLite creates its journal, -wal and -shm
    // files beside the database.
    ASSERT_EQ(::chmod(m_Hive.Path().c_str(), 0444), 0);
    // The return value of InitGlobals comes back as the child's result through Wait.
    const pid_t child = Spawn(
        [] {
            ParameterSet set;
            return InitGlobals(set);
        },
        true);
    const int refused = Wait(child);
    // Write permission returns before the result is judged, as the second InitGlobals below must
    // succeed on the same content. That proves the refusal came from the permissions alone.
    ASSERT_EQ(::chmod(m_Dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(m_Hive.Path().c_str(), 0644), 0);
    EXPECT_EQ(refused, 1);
    ParameterSet set;
    EXPECT_EQ(InitGlobals(set), 0) << "the owner still may";
}

struct DecodeCase {
    const char* name;
    const char* value;  // .reg line
    // A pointer to member, because the field checked need not bear the value's name: the value
    // MapLuns sets both MapLuns and AutoMapLuns.
    uint32_t ParameterSet::*field;
    uint32_t expected;
};

class DecodeTest : public InitGlobalsTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTest, ServiceValueIsDecoded) {
    Import(RegKey() + "\"Start\"=dword:00000001\n" + GetParam().value + "\n");
    ParameterSet set;
    ASSERT_EQ(InitGlobals(set), 0);
    EXPECT_EQ(set.*GetParam().field, GetParam().expected);
}

// A MapLuns of 1 turns on both fields, while 2 and 5 turn on MapLuns but leave AutoMapLuns 0. The
// spelling autoMAP must still match, or the default 1 would remain instead of 0. Binary data and a
// DWORD of five bytes are ignored, which leaves the defaults 2000 and 200. Numbers pass without
// clamping, as ffffffff shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(
        DecodeCase{"FlagSevenReadsOne", "\"AutoMap\"=dword:00000007", &ParameterSet::AutoMap, 1},
        DecodeCase{"FlagZero", "\"autoMAP\"=dword:00000000", &ParameterSet::AutoMap, 0},
        DecodeCase{"LinkFlagsOneReadsTwo", "\"InitLinkFlags\"=dword:00000001",
                   &ParameterSet::InitLinkFlags, 2},
        DecodeCase{"MapLunsOne", "\"MapLuns\"=dword:00000001", &ParameterSet::AutoMapLuns, 1},
        DecodeCase{"MapLunsOneMaps", "\"MapLuns\"=dword:00000001", &ParameterSet::MapLuns, 1},
        DecodeCase{"MapLunsTwoNotAuto", "\"MapLuns\"=dword:00000002", &ParameterSet::AutoMapLuns,
                   0},
        DecodeCase{"MapLunsTwoMaps", "\"MapLuns\"=dword:00000002", &ParameterSet::MapLuns, 1},
        DecodeCase{"MapLunsFiveNotAuto", "\"MapLuns\"=dword:00000005", &ParameterSet::AutoMapLuns,
                   0},
        DecodeCase{"MapLunsFiveMaps", "\"MapLuns\"=dword:00000005", &ParameterSet::MapLuns, 1},
        DecodeCase{"OemCodeKeptAsRead", "\"OEMCode\"=dword:00000009", &ParameterSet::OEMCode, 9},
        DecodeCase{"BinaryIgnored", "\"EDTOV\"=hex:10,00,00,00", &ParameterSet::EDTOV, 2000},
        DecodeCase{"LongerThanFourIgnored", "\"RetryTimer\"=hex(4):01,00,00,00,00",
                   &ParameterSet::RetryTimer, 200},
        DecodeCase{"NumberUnchanged", "\"MaximumLun\"=dword:ffffffff", &ParameterSet::MaximumLun,
                   0xffffffff},
        DecodeCase{"NetworkAsStored", "\"Network\"=dword:800005ea", &ParameterSet::Network,
                   0x800005ea}),
    test_support::CaseName());

TEST_F(InitGlobalsTest, TracesAreNotShownBeforeTheLogIsOn) {
    Import(RegKey() + "\"Start\"=dword:00000000\n");
    std::vector<std::string> lines;
    ParameterSet set;
    ASSERT_EQ(InitGlobals(set), 0);
    EXPECT_FALSE(logging::DebugLogOn());

    {
        // The sink is in force for this block only, so the lines collected come from the second
        // call.
        logging::DebugSinkScope trace([&](std::string_view line) { lines.emplace_back(line); });
        ASSERT_EQ(InitGlobals(set), 0);
    }
    // Numbers are traced in hexadecimal: the default IosPerInterrupt of 128 appears as 80.
    // Comparing the whole list also rules out further lines.
    EXPECT_EQ(lines, (std::vector<std::string>{"InitGlobals: IosPerInterrupt: 80",
                                               "InitGlobals: HgpOffset: 0"}));
}

}  // namespace
