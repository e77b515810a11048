// pmrctl's numeric arguments: decimal or 0x hexadecimal, read one way by
// every command; anything else is a usage error (exit 2) with nothing written.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"

namespace pmrctl_test {
namespace {

// The target must start without a binding, since the refused cases expect to find none afterwards.
constexpr const char* kTarget = "200000005E005302";

struct NumberCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // Empty means that the ScsiMap key holds no value for the target.
    std::optional<uint32_t> boundId;  // the target's SCSI ID afterwards
};

// Found by gtest through the argument's namespace, so a failure prints the case name instead of
// the bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberArgumentTest : public PmrctlTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberArgumentTest, IsReadDecimalOrHexOrRefused) {
    const std::string before = Hive();
    const ProgramResult result = Run(GetParam().args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_EQ(Dword(kScsiMapKey, kTarget), GetParam().boundId);
    if (GetParam().exitCode != 0) {
        // The whole hive is compared, so a refused number may not leave a trace under any other
        // key either.
        EXPECT_EQ(Hive(), before);
    }
}

std::vector<std::string> Bind(const std::string& id) {
    return {"bind", "Bus1Slot2", kTarget, id};
}

// The SCSI ID 7 is valid, which leaves the wait as the only reason for a refusal.
std::vector<std::string> BindWaiting(const std::string& seconds) {
    return {"bind", "Bus1Slot2", kTarget, "7", "--wait", seconds};
}

// A leading zero does not mean octal: 010 is 10, not 8, and 08 is accepted. Signs, exponents,
// spaces and a bare 0x are refused. The wait takes a fraction, but not the nan, inf, exponent and
// hexadecimal float forms that the C library's strtod would accept. 86401 is one second more than
// a day.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberArgumentTest,
    ::testing::Values(NumberCase{"Decimal", Bind("10"), 0, 10},
                      NumberCase{"LeadingZeroIsDecimal", Bind("010"), 0, 10},
                      NumberCase{"LeadingZeroBeforeEight", Bind("08"), 0, 8},
                      NumberCase{"Hexadecimal", Bind("0x0A"), 0, 10},
                      NumberCase{"HexadecimalUpperCase", Bind("0X1f"), 0, 31},
                      NumberCase{"Negative", Bind("-1"), 2, std::nullopt},
                      NumberCase{"Plus", Bind("+7"), 2, std::nullopt},
                      NumberCase{"Exponent", Bind("1e1"), 2, std::nullopt},
                      NumberCase{"BarePrefix", Bind("0x"), 2, std::nullopt},
                      NumberCase{"Space", Bind(" 7"), 2, std::nullopt},
                      NumberCase{"Fraction", Bind("7.0"), 2, std::nullopt},
                      NumberCase{"WaitFraction", BindWaiting("0.5"), 0, 7},
                      NumberCase{"WaitLeadingZero", BindWaiting("010"), 0, 7},
                      NumberCase{"WaitNan", BindWaiting("nan"), 2, std::nullopt},
                      NumberCase{"WaitInf", BindWaiting("inf"), 2, std::nullopt},
                      NumberCase{"WaitNegative", BindWaiting("-1"), 2, std::nullopt},
                      NumberCase{"WaitExponent", BindWaiting("1e3"), 2, std::nullopt},
                      NumberCase{"WaitHexFloat", BindWaiting("0x1p3"), 2, std::nullopt},
                      NumberCase{"WaitBeyondADay", BindWaiting("86401"), 2, std::nullopt}),
    test_support::CaseName());

// Each text is tried with both options, so that neither falls back to a looser parser. Unlike the
// wait, these take whole numbers only, so 1.5 is refused.
TEST_F(PmrctlTest, JournalNumbersAreReadTheSameWay) {
    for (const char* bad : {"nan", "-1", "1.5", "0x"}) {
        EXPECT_EQ(Run({"journal", "--last", bad}).exitCode, 2) << bad;
        EXPECT_EQ(Run({"journal", "--device", bad}).exitCode, 2) << bad;
    }
}

}  // namespace
}  // namespace pmrctl_test
