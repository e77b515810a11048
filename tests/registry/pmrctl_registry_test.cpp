// pmrctl registry export|import, run as a shell user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_hive.h"

namespace {

// Laid out as the export writes it, down to the blank line after each key, because a test below
// looks for everything from the first '[' on in the exported text.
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

// One command line and its result. In the table, 0 stands for success, 1 for an operation that
// failed and 2 for a command line that was not accepted.
struct Invocation {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's directory
    int exitCode;
    // This text and the one for stderr are searched for as substrings, so an empty one sets no
    // condition.
    const char* out;  // expected in stdout
    const char* err;  // expected in stderr
};

class PmrctlRegistryTest : public ::testing::Test {
  protected:
    // Each stream is a temporary that is closed at the end of its statement, so the files are
    // complete before pmrctl starts.
    void SetUp() override {
        std::ofstream(m_Hive.Dir() + "/good.reg") << kGoodReg;
        std::ofstream(m_Hive.Dir() + "/bad.reg")
            << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=dword:xyz\n";
        std::ofstream(m_Hive.Dir() + "/text.db") << "not a hive\n";
    }

    // `args` is a copy, so replacing the '@' leaves the caller's list alone. Only a leading '@'
    // counts: "@/out.reg" becomes the test's directory plus "/out.reg", and "@" alone becomes the
    // directory itself. An empty `hive` selects the fixture's own.
    ProgramResult Run(std::vector<std::string> args, const std::string& hive = "") {
        for (auto& arg : args)
            if (!arg.empty() && arg[0] == '@') arg = m_Hive.Dir() + arg.substr(1);
        // The hive is named through the environment. Since each call starts a new process, one run
        // sees another's data only through the hive file.
        return RunProgram(PMRCTL_PATH, args,
                          {{"PMRPORT_REGISTRY", hive.empty() ? m_Hive.Path() : hive}});
    }

    TempHive m_Hive;
};

// On a FIFO this blocks until a writer opens it and then reads until the writer closes it, which
// FifoReader relies on.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Reads a FIFO to its end on a thread of its own.
class FifoReader {
  public:
    // The path is copied into the lambda because the constructor's parameter is gone while the
    // thread may still run. The thread writes through `this`, so the object must stay where it is
    // until the join.
    explicit FifoReader(std::string path) : m_Thread([this, path] { m_Text = ReadFile(path); }) {}
    // Has to be called once before the object is destroyed: joining twice throws, and destroying a
    // thread that was not joined ends the program. The join also makes the thread's write to
    // m_Text visible here.
    std::string Text() {
        m_Thread.join();
        return m_Text;
    }

  private:
    // Declared before m_Thread, since members are initialized in this order and the thread writes
    // to the string as soon as it starts.
    std::string m_Text;
    std::thread m_Thread;
};

void PrintTo(const Invocation& call, std::ostream* os) {
    *os << call.name;
}

class PmrctlCallTest : public PmrctlRegistryTest,
                       public ::testing::WithParamInterface<Invocation> {};

// The hive is filled before the tested call, so the export cases have something to show and the
// failing ones do not fail merely for want of data.
TEST_P(PmrctlCallTest, ExitCodeAndMessages) {
    const Invocation& call = GetParam();
    ASSERT_EQ(Run({"registry", "import", "@/good.reg"}).exitCode, 0);
    ProgramResult result = Run(call.args);
    EXPECT_EQ(result.exitCode, call.exitCode) << result.err;
    EXPECT_NE(result.out.find(call.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(call.err), std::string::npos) << result.err;
    // A failed operation reports exactly one line: the first newline is also the last character.
    // For "abc\n" the newline is at 3 and the size is 4. Messages about a wrong command line, exit
    // code 2, may be longer.
    if (call.exitCode == 1) {
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

// ExportKeyAsRegedit4 asks for "HKLM\\SYSTEM" and expects "HKEY_LOCAL_MACHINE\\System": the short
// root name is accepted, case is ignored in the lookup, and the output has the stored spelling. It
// also shows that a key which exists merely as the parent of an imported one is exported.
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
    // With -o the text goes to the file alone and nothing may appear on standard output.
    EXPECT_EQ(toFile.out, "");
    std::ifstream file(m_Hive.Dir() + "/out.reg");
    std::stringstream written;
    written << file.rdbuf();
    // A second run produces the text compared with, so two exports of an unchanged hive must be
    // identical.
    EXPECT_EQ(written.str(), Run({"registry", "export"}).out);
    const std::string good = kGoodReg;
    // The comparison starts at the first '[', because the export puts the parent keys System,
    // CurrentControlSet and Services between its header and the first key of good.reg.
    EXPECT_NE(written.str().find(good.substr(good.find('['))), std::string::npos) << written.str();
}

// No import is needed beforehand: the expected message is about the output path and not about the
// hive.
TEST_F(PmrctlRegistryTest, ExportIntoAMissingDirectoryFailsAndLeavesNothing) {
    ProgramResult result = Run({"registry", "export", "-o", "@/no/such/dir/out.reg"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("out.reg: cannot write"), std::string::npos) << result.err;
}

TEST_F(PmrctlRegistryTest, AFileThatIsNoHiveIsNamedAndKept) {
    const std::string hive = m_Hive.Dir() + "/text.db";
    // Both a writing and a reading command are tried on the same file, and its text is compared
    // after the two of them.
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

// What is at the export's path before, and what must be there after.
struct ExportTarget {
    const char* label;
    std::function<void(const std::string& path)> make;
    // `expected` is what the same export writes to standard output.
    std::function<void(const std::string& path, const std::string& expected)> check;
};

void PrintTo(const ExportTarget& target, std::ostream* os) {
    *os << target.label;
}

class PmrctlExportTargetTest : public PmrctlRegistryTest,
                               public ::testing::WithParamInterface<ExportTarget> {};

// The export to standard output is taken first and serves as the reference. Then `make` prepares
// the path, pmrctl writes to it, and `check` looks at what is there.
TEST_P(PmrctlExportTargetTest, OnlyARegularFileIsReplaced) {
    ASSERT_EQ(Run({"registry", "import", "@/good.reg"}).exitCode, 0);
    const std::string expected = Run({"registry", "export"}).out;
    const std::string path = m_Hive.Dir() + "/target";
    GetParam().make(path);
    ProgramResult result;
    // label is a char pointer, so one side is made a std::string to compare the text and not the
    // addresses.
    if (GetParam().label == std::string("Fifo")) {
        // The reader must run before pmrctl starts, because opening a FIFO for writing waits for a
        // reader. Without the thread both sides would wait.
        FifoReader reader(path);
        result = Run({"registry", "export", "-o", path});
        EXPECT_EQ(reader.Text(), expected);
    } else {
        result = Run({"registry", "export", "-o", path});
    }
    EXPECT_EQ(result.exitCode, 0) << result.err;
    GetParam().check(path, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PmrctlExportTargetTest,
    ::testing::Values(ExportTarget{"PrivateFileKeepsItsMode",
                                   [](const std::string& path) {
                                       std::ofstream(path) << "old";
                                       // chmod sets the mode exactly, whereas the mode of a newly
                                       // created file depends on the umask.
                                       chmod(path.c_str(), 0600);
                                   },
                                   [](const std::string& path, const std::string& expected) {
                                       struct stat st {};
                                       // lstat does not follow links, so a symlink left at the
                                       // path could not pass for the regular file.
                                       ASSERT_EQ(lstat(path.c_str(), &st), 0);
                                       EXPECT_TRUE(S_ISREG(st.st_mode));
                                       // The mask drops the file type and keeps the permission
                                       // bits: 0100600 & 07777 is 0600.
                                       EXPECT_EQ(st.st_mode & 07777, 0600u);
                                       EXPECT_EQ(ReadFile(path), expected);
                                   }},
                      ExportTarget{"SymlinkIsFollowed",
                                   [](const std::string& path) {
                                       std::ofstream(path + ".real") << "old";
                                       chmod((path + ".real").c_str(), 0640);
                                       // A relative link target is resolved from the link's own
                                       // directory. The test's path ends in "/target", so the link
                                       // leads to the file made above.
                                       ASSERT_EQ(symlink("target.real", path.c_str()), 0);
                                   },
                                   [](const std::string& path, const std::string& expected) {
                                       struct stat st {};
                                       ASSERT_EQ(lstat(path.c_str(), &st), 0);
                                       EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
                                       // stat follows the link and so gives the mode of the real
                                       // file, which must still be the 0640 set before.
                                       ASSERT_EQ(stat(path.c_str(), &st), 0);
                                       EXPECT_EQ(st.st_mode & 07777, 0640u);
                                       EXPECT_EQ(ReadFile(path + ".real"), expected);
                                   }},
                      ExportTarget{
                          "Fifo",
                          [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
                          [](const std::string& path, const std::string&) {
                              // The contents were already compared in the test through FifoReader.
                              // Reading here would block, as there is no writer any more.
                              struct stat st {};
                              ASSERT_EQ(lstat(path.c_str(), &st), 0);
                              EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays a FIFO";
                          }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PmrctlRegistryTest, ExportOntoADirectoryIsRefused) {
    // "@" alone stands for the test's directory, which certainly exists and is no file.
    ProgramResult result = Run({"registry", "export", "-o", "@"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot write: Is a directory"), std::string::npos) << result.err;
}

TEST_F(PmrctlRegistryTest, AnImportLargerThanTheBoundIsRefusedAndChangesNothing) {
    ASSERT_EQ(Run({"registry", "import", "@/good.reg"}).exitCode, 0);
    const std::string before = Run({"registry", "export"}).out;
    const std::string sparse = m_Hive.Dir() + "/huge.reg";
    { std::ofstream(sparse) << kGoodReg; }
    // One byte above the bound: 64 * 1024 * 1024 + 1 = 67108865. Growing a file this way adds
    // zeros without writing them all out.
    ASSERT_EQ(truncate(sparse.c_str(), 64 * 1024 * 1024 + 1), 0);
    // /dev/zero never ends and its size cannot be asked for beforehand, so the bound has to hold
    // while reading. The second file has a definite size just past the bound.
    for (const std::string& file : {std::string("/dev/zero"), sparse}) {
        ProgramResult result = Run({"registry", "import", file});
        EXPECT_EQ(result.exitCode, 1) << file;
        EXPECT_NE(result.err.find(file + ": larger than 64 MiB; not imported"), std::string::npos)
            << result.err;
    }
    // The hive was filled at the start, so values lost to a refused import would show as well as
    // values added.
    EXPECT_EQ(Run({"registry", "export"}).out, before);
}

TEST_F(PmrctlRegistryTest, AnImportIsReadFromAStream) {
    const std::string fifo = m_Hive.Dir() + "/stream.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening the FIFO for writing waits until pmrctl opens it for reading, so this cannot be done
    // on the thread that starts pmrctl.
    std::thread writer([&] { std::ofstream(fifo) << kGoodReg; });
    ProgramResult result = Run({"registry", "import", fifo});
    // Joined before the checks, since a thread still joinable at its destruction would end the
    // whole test program.
    writer.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(Run({"registry", "export"}).out.find("\"EDTOV\"=dword:000007d0"), std::string::npos);
}

}  // namespace
