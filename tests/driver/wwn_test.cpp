// World Wide Name texts.
#include <gtest/gtest.h>

#include <optional>

#include "driver/wwn.h"

namespace {

using driver::Wwn;

struct ParseCase {
    const char* text;
    std::optional<Wwn> wwn;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseWwnTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseWwnTest, ReadsTwoHalvesOfAtMost8Digits) {
    EXPECT_EQ(driver::ParseWwn(GetParam().text), GetParam().wwn);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseWwnTest,
    testing::Values(ParseCase{"21000020371A2B3C", Wwn{0x21000020, 0x371A2B3C}},
                    ParseCase{"21000020371a2b3c", Wwn{0x21000020, 0x371A2B3C}},
                    ParseCase{"21000020371A2B3C   0000EF", Wwn{0x21000020, 0x371A2B3C}},
                    ParseCase{"  21000020 371A2B3C", Wwn{0x21000020, 0x371A2B3C}},
                    ParseCase{"123456789", Wwn{0x12345678, 0x9}},
                    ParseCase{"12345678", std::nullopt}, ParseCase{"", std::nullopt},
                    ParseCase{"G1000020371A2B3C", std::nullopt},
                    ParseCase{"12345678-371A2B3C", std::nullopt}));

TEST(FormatWwnTest, SixteenUpperCaseDigits) {
    EXPECT_EQ(driver::FormatWwn(0x2000, 0xc9a1b2c3), "00002000C9A1B2C3");
    EXPECT_EQ(driver::ParseWwn(driver::FormatWwn(0xFFFFFFFF, 0)), (Wwn{0xFFFFFFFF, 0}));
}

}  // namespace
