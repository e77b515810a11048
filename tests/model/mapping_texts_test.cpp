/*
 * Checks the texts that stand for poll addresses, target bindings and SCSI IDs, mostly by
 * formatting a value and parsing the result back to the same value. The parse functions return
 * nullopt for text that is no valid entry, which separate cases cover. The case types have a
 * PrintTo, so that a failure shows the case name and not raw bytes.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model/mapping_texts.h"

namespace {

struct PollCase {
    const char* name;
    uint32_t address;
    const char* text;
};
// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type.
void PrintTo(const PollCase& c, std::ostream* os) {
    *os << c.name;
}

class PollEntryTest : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollEntryTest, FormatsAndReadsBack) {
    EXPECT_EQ(PollEntryText(GetParam().address), GetParam().text);
    EXPECT_EQ(ParsePollEntry(GetParam().text), GetParam().address);
}

// Six digits are a minimum, not a limit: 0xA1 is padded to 0000A1, while 0x1ABCDEF keeps all seven
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, PollEntryTest,
                         ::testing::Values(PollCase{"Zero", 0, "000000"},
                                           PollCase{"PaddedToSix", 0xA1, "0000A1"},
                                           PollCase{"SixDigits", 0xFFFFFF, "FFFFFF"},
                                           PollCase{"WiderThanSix", 0x1ABCDEF, "1ABCDEF"}),
                         [](const auto& info) { return info.param.name; });

struct TargetCase {
    const char* name;
    const char* wwn;
    int scsiId;
    const char* presence;
    const char* text;
};
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class TargetEntryTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetEntryTest, FormatsAndReadsBack) {
    const TargetCase& c = GetParam();
    EXPECT_EQ(TargetEntryText(c.wwn, c.scsiId, c.presence), c.text);
    const auto entry = ParseTargetEntry(c.text);
    ASSERT_TRUE(entry.has_value());
    // The text comes back as it was written, lower-case digits included, while the parsed WWN is
    // compared separately.
    EXPECT_EQ(entry->wwnText, c.wwn);
    EXPECT_EQ(entry->wwn, driver::ParseWwn(c.wwn));
    EXPECT_EQ(entry->scsiId, c.scsiId);
}

// Two tabs part the WWN from the ID, and a blank follows the ID even when the presence text is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetEntryTest,
    ::testing::Values(TargetCase{"Absent", "210000005E005301", 4, "", "210000005E005301\t\t4 "},
                      TargetCase{"Present", "210000005E005301", 127, "(Present)",
                                 "210000005E005301\t\t127 (Present)"},
                      TargetCase{"LowerCaseDigits", "210000005e00530a", 0, "",
                                 "210000005e00530a\t\t0 "}),
    [](const auto& info) { return info.param.name; });

TEST(ScsiIdEntryTest, RightAlignedInThreeSoThatTextOrderIsNumberOrder) {
    for (int id : {0, 9, 10, 99, 100, 127}) {
        const std::string text = ScsiIdEntryText(id);
        EXPECT_EQ(text.size(), 3u) << id;
        EXPECT_EQ(ParseScsiIdEntry(text), id);
    }
    // A blank sorts before any digit, so "  9" precedes " 10"; without padding, "9" would sort
    // after "10".
    EXPECT_LT(ScsiIdEntryText(9), ScsiIdEntryText(10));
    EXPECT_LT(ScsiIdEntryText(99), ScsiIdEntryText(100));
}

struct RefusedCase {
    const char* name;
    const char* text;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTargetTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTargetTest, IsNoBinding) {
    EXPECT_EQ(ParseTargetEntry(GetParam().text), std::nullopt);
}

// Each text breaks one rule: 15 digits instead of 16, an X among the digits, no number, or an ID
// outside 0 to 127.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedTargetTest,
                         ::testing::Values(RefusedCase{"ShortWwn", "210000005E00530\t\t4 "},
                                           RefusedCase{"NotHex", "21000000XE005301\t\t4 "},
                                           RefusedCase{"NoId", "210000005E005301\t\t (Present)"},
                                           RefusedCase{"IdPast127", "210000005E005301\t\t128 "},
                                           RefusedCase{"Negative", "210000005E005301\t\t-1 "},
                                           RefusedCase{"Empty", ""}),
                         [](const auto& info) { return info.param.name; });

TEST(PollEntryParseTest, RefusesWhatNoEntryHolds) {
    // A 0x prefix, a blank between digits and a ninth digit, which exceeds 32 bits, are all
    // refused.
    for (const char* text : {"", " ", "00 01", "0x10", "123456789", "G1"}) {
        EXPECT_EQ(ParsePollEntry(text), std::nullopt) << text;
    }
    // Blanks around the digits are accepted, unlike the one inside "00 01".
    EXPECT_EQ(ParsePollEntry(" 0000EF "), 0xEFu);
}

}  // namespace
