// World Wide Name texts.
#include <gtest/gtest.h>

#include <optional>

#include "driver/wwn.h"
#include "tests/support/case_name.h"

namespace {

using driver::Wwn;

// Both suites below share these cases. A `wwn` of nullopt marks a text that the parser has to
// refuse.
struct ParseCase {
    const char* text;
    std::optional<Wwn> wwn;
};

// GoogleTest finds this overload by argument-dependent lookup. The quotes make an empty text or a
// leading blank visible in a failure message.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseWwnTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseWwnTest, ReadsTwoHalvesOfAtMost8Digits) {
    EXPECT_EQ(driver::ParseWwn(GetParam().text), GetParam().wwn);
}

// After 8 digits the second half starts, so "123456789" gives 0x12345678 and 0x9, while "12345678"
// is refused for want of a second half. Text behind the 16th digit is ignored, as in an entry that
// carries a further number after the name.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseWwnTest,
    testing::Values(ParseCase{"210000005E00533C", Wwn{0x21000000, 0x5E00533C}},
                    ParseCase{"210000005e00533c", Wwn{0x21000000, 0x5E00533C}},
                    ParseCase{"210000005E00533C   0000EF", Wwn{0x21000000, 0x5E00533C}},
                    ParseCase{"  21000000 5E00533C", Wwn{0x21000000, 0x5E00533C}},
                    ParseCase{"123456789", Wwn{0x12345678, 0x9}},
                    ParseCase{"12345678", std::nullopt}, ParseCase{"", std::nullopt},
                    ParseCase{"G10000005E00533C", std::nullopt},
                    ParseCase{"12345678-371A2B3C", std::nullopt}),
    test_support::CaseName());

class ParseWwpnTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseWwpnTest, TakesExactly16HexadecimalDigits) {
    EXPECT_EQ(driver::ParseWwpn(GetParam().text), GetParam().wwn);
}

// Unlike ParseWwn, no blank is skipped and nothing may follow: the 17-digit text and the one split
// by a blank both give nullopt.
INSTANTIATE_TEST_SUITE_P(Texts, ParseWwpnTest,
                         testing::Values(ParseCase{"210000005E00533C", Wwn{0x21000000, 0x5E00533C}},
                                         ParseCase{"210000005e00533c", Wwn{0x21000000, 0x5E00533C}},
                                         ParseCase{"210000005E00533C0", std::nullopt},
                                         ParseCase{"21000000 5E00533", std::nullopt},
                                         ParseCase{" 10000005E00533C", std::nullopt},
                                         ParseCase{"-10000005E00533C", std::nullopt},
                                         ParseCase{"G10000005E00533C", std::nullopt},
                                         ParseCase{"", std::nullopt}),
                         test_support::CaseName());

TEST(FormatWwnTest, SixteenUpperCaseDigits) {
    EXPECT_EQ(driver::FormatWwn(0x2000, 0x5e0053c3), "000020005E0053C3");
    // A zero half still has to be printed, because ParseWwn refuses a text of only 8 digits.
    EXPECT_EQ(driver::ParseWwn(driver::FormatWwn(0xFFFFFFFF, 0)), (Wwn{0xFFFFFFFF, 0}));
}

}  // namespace
