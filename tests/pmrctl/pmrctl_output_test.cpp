// pmrctl's standard output that cannot be written: the command fails with
// one line saying so, as the standard utilities do when they close it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"

namespace pmrctl_test {
namespace {

struct OutputCase {
    const char* name;
    const char* shell;  // runs "$0" (pmrctl) with "$@" (the command)
    const char* reason;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputTest : public PmrctlTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputTest, AFailedWriteFailsTheCommand) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"config", "export"}, {"adapters"}, {"show", "Bus1Slot2"}}) {
        std::vector<std::string> args{"-c", GetParam().shell, PMRCTL_PATH};
        args.insert(args.end(), command.begin(), command.end());
        const ProgramResult result = RunProgram(
            "/bin/sh", args,
            {{"PMRPORT_REGISTRY", m_Hive.Path()}, {"PMRPORT_DEVICES", "sim:" + FabricPath()}});
        EXPECT_NE(result.err.find(std::string("pmrctl: cannot write the output: ") +
                                  GetParam().reason + "\n"),
                  std::string::npos)
            << command[0] << ": " << result.err;
        EXPECT_TRUE(std::regex_search(result.err, std::regex("exit=1\n"))) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, OutputTest,
    ::testing::Values(OutputCase{"DevFull", "\"$0\" \"$@\" >/dev/full; echo exit=$? >&2",
                                 "No space left on device"},
                      // The reader is gone before pmrctl writes.
                      OutputCase{
                          "ClosedPipe",
                          "{ sleep 0.3; \"$0\" \"$@\"; echo exit=$? >&2; } | :", "Broken pipe"}),
    test_support::CaseName());

}  // namespace
}  // namespace pmrctl_test
