/*
 * Runs pmrctl's poll command on an adapter whose list starts with the single address 0000EF, then
 * checks both the printed result and the DidPollList value in the hive. Addresses are stored as
 * four bytes each, lowest byte first, in ascending order. Tests of refused commands take the hive
 * text before the run and compare it afterwards, so a partial write is caught as well as a wrong
 * message.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"

namespace pmrctl_test {
namespace {

using Poll = PmrctlTest;

// The list in the window's order (sorted), whichever order the same set was made in.
TEST_F(Poll, AddStoresTheListInTheWindowsOrder) {
    // The short lower-case e1 is accepted and printed as 0000E1. It is added after EF but has to
    // come out ahead of it.
    const ProgramResult result = Run({"poll", "Bus1Slot2", "add", "e1", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out)["poll_list"],
              nlohmann::json::array({"0000E1", "0000EF"}));
    EXPECT_NE(Hive().find("\"DidPollList\"=hex:e1,00,00,00,ef,00,00,00\n"), std::string::npos);
    ASSERT_EQ(Run({"poll", "Bus1Slot2", "add", "f0"}).exitCode, 0);
    EXPECT_NE(Hive().find("\"DidPollList\"=hex:e1,00,00,00,ef,00,00,00,f0,00,00,00\n"),
              std::string::npos);
}

// EF is the one address in the list, so the value itself must go instead of staying behind empty.
// The heading is still printed.
TEST_F(Poll, DeletingTheLastAddressRemovesTheValue) {
    const ProgramResult result = Run({"poll", "Bus1Slot2", "delete", "0000EF"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Static poll list:\n");
    EXPECT_EQ(Hive().find("DidPollList"), std::string::npos);
}

// The list is filled by a direct import, not by 512 runs of pmrctl. All entries are the same
// address, so the limit counts entries, not distinct addresses.
TEST_F(Poll, AFullListRefusesAnother) {
    std::string values = "hex:";
    for (int i = 0; i < 512; ++i) values += (i ? ",01,00,00,00" : "01,00,00,00");
    ASSERT_TRUE(reg::ImportRegText("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" +
                                   kAdapterKey + "]\n\"DidPollList\"=" + values + "\n")
                    .ok());
    // Taken after the import, so the comparison covers pmrctl's run alone.
    const std::string before = Hive();
    const ProgramResult result = Run({"poll", "Bus1Slot2", "add", "E2"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pmrctl: the static poll list of Bus1Slot2 is full (512 addresses)\n");
    EXPECT_EQ(Hive(), before);
}

class PollRefusal : public PmrctlTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PollRefusal, NothingIsWritten) {
    const std::string before = Hive();
    const ProgramResult result = RunRefused(GetParam());
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Hive(), before);
}

// SevenDigits is one digit longer than the six an address is printed with. NotInTheList gives 42
// and expects 000042, the padded form, in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, PollRefusal,
    ::testing::Values(
        RefusalCase{"NotHex", {"poll", "Bus1Slot2", "add", "xyz"}, 1, "not a poll address"},
        RefusalCase{"SevenDigits", {"poll", "Bus1Slot2", "add", "1234567"}, 1, "not a poll"},
        RefusalCase{"Empty", {"poll", "Bus1Slot2", "add", ""}, 1, "not a poll address"},
        RefusalCase{"NotInTheList", {"poll", "Bus1Slot2", "delete", "42"}, 1, "holds no 000042"},
        RefusalCase{"UnknownAdapter", {"poll", "Bus9Slot9", "add", "1"}, 1, "no adapter"},
        RefusalCase{"UnknownAction", {"poll", "Bus1Slot2", "frob", "1"}, 2, "frob"},
        RefusalCase{"MissingAddress", {"poll", "Bus1Slot2", "add"}, 2, "ADDRESS"},
        RefusalCase{
            "NegativeWait", {"poll", "Bus1Slot2", "add", "1", "--wait", "-1"}, 2, "--wait"}),
    test_support::CaseName());

}  // namespace
}  // namespace pmrctl_test
