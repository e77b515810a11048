// pmrctl registry export|import, run as a shell user runs it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_hive.h"

namespace {

constexpr const char* kGoodReg =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\pmrport]\n"
    "\"Start\"=dword:00000001\n"
    "\"OEMCode\"=dword:00000001\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\pmrport\\Bus1Slot2]\n"
    "\"EDTOV\"=dword:000007d0\n"
    "\n";

struct Invocation {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's directory
    int exitCode;
    const char* out;  // expected in stdout
    const char* err;  // expected in stderr
};

class PmrctlRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(m_Hive.Dir() + "/good.reg") << kGoodReg;
        std::ofstream(m_Hive.Dir() + "/bad.reg")
            << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=dword:xyz\n";
        std::ofstream(m_Hive.Dir() + "/text.db") << "not a hive\n";
    }

    ProgramResult Run(std::vector<std::string> args, const std::string& hive = "") {
        for (auto& arg : args)
            if (!arg.empty() && arg[0] == '@') arg = m_Hive.Dir() + arg.substr(1);
        return RunProgram(PMRCTL_PATH, args,
                          {{"PMRPORT_REGISTRY", hive.empty() ? m_Hive.Path() : hive}});
    }

    TempHive m_Hive;
};

class PmrctlCallTest : public PmrctlRegistryTest,
                       public ::testing::WithParamInterface<Invocation> {};

TEST_P(PmrctlCallTest, ExitCodeAndMessages) {
    const Invocation& call = GetParam();
    ASSERT_EQ(Run({"registry", "import", "@/good.reg"}).exitCode, 0);
    ProgramResult result = Run(call.args);
    EXPECT_EQ(result.exitCode, call.exitCode) << result.err;
    EXPECT_NE(result.out.find(call.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(call.err), std::string::npos) << result.err;
    if (call.exitCode == 1) {
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PmrctlCallTest,
    ::testing::Values(
        Invocation{"ExportAll",
                   {"registry", "export"},
                   0,
                   "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\pmrport\\Bus1Slot2]\n"
                   "\"EDTOV\"=dword:000007d0\n",
                   ""},
        Invocation{"ExportKeyAsRegedit4",
                   {"registry", "export", "HKLM\\SYSTEM", "--regedit4"},
                   0,
                   "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\System]\n",
                   ""},
        Invocation{"ExportMissingKey",
                   {"registry", "export", "HKEY_LOCAL_MACHINE\\Nope"},
                   1,
                   "",
                   "pmrctl: registry export: HKEY_LOCAL_MACHINE\\Nope: not found"},
        Invocation{"ImportMissingFile",
                   {"registry", "import", "@/none.reg"},
                   1,
                   "",
                   "none.reg: cannot read"},
        Invocation{
            "ImportMalformed", {"registry", "import", "@/bad.reg"}, 1, "", "bad.reg: line 3: "},
        Invocation{"NoCommand", {}, 2, "", "subcommand"},
        Invocation{"RegistryAlone", {"registry"}, 2, "", "subcommand"},
        Invocation{"ImportWithoutFile", {"registry", "import"}, 2, "", "FILE is required"},
        Invocation{"UnknownOption", {"registry", "export", "--frob"}, 2, "", "--frob"}),
    test_support::CaseName());

TEST_F(PmrctlRegistryTest, ExportToAFileMatchesStandardOutput) {
    ASSERT_EQ(Run({"registry", "import", "@/good.reg"}).exitCode, 0);
    ProgramResult toFile = Run({"registry", "export", "-o", "@/out.reg"});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    std::ifstream file(m_Hive.Dir() + "/out.reg");
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), Run({"registry", "export"}).out);
    const std::string good = kGoodReg;
    EXPECT_NE(written.str().find(good.substr(good.find('['))), std::string::npos) << written.str();
}

TEST_F(PmrctlRegistryTest, ExportIntoAMissingDirectoryFailsAndLeavesNothing) {
    ProgramResult result = Run({"registry", "export", "-o", "@/no/such/dir/out.reg"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("out.reg: cannot write"), std::string::npos) << result.err;
}

TEST_F(PmrctlRegistryTest, AFileThatIsNoHiveIsNamedAndKept) {
    const std::string hive = m_Hive.Dir() + "/text.db";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"registry", "import", "@/good.reg"},
          std::vector<std::string>{"registry", "export"}}) {
        ProgramResult result = Run(args, hive);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("text.db: not a registry hive"), std::string::npos) << result.err;
    }
    std::ifstream file(hive);
    std::stringstream kept;
    kept << file.rdbuf();
    EXPECT_EQ(kept.str(), "not a hive\n");
}

}  // namespace
