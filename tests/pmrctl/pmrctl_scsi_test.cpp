// pmrctl scsi: the raw answers, read back by the standard SCSI utilities.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_hive.h"

namespace {

const char* kRegistry = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
)";

// The LUN numbers 0, 1 and 5 leave a gap, so a list made by counting up would be wrong. The second
// node has LUN 0 but does not answer REPORT LUNS, which the NoReportLuns case needs.
const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "nodes": [
        {"wwpn": "210000005E005301", "fc_id": "0000E1",
         "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "QX ARRAY", "revision": "1.00"},
                  {"lun": "0001000000000000", "type": 1, "vendor": "PELMAR", "product": "QX TAPE", "revision": "2.10"},
                  {"lun": "0005000000000000", "vendor": "OTHER", "product": "DISK", "revision": "0.9"}]},
        {"wwpn": "210000005E005302", "fc_id": "0000E2", "report_luns": false,
         "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "QX DISK", "revision": "1.0"}]}
    ]
}]})";

// The utility's path, or "" when it is not installed.
std::string FindTool(const std::string& name) {
    // Without a PATH in the environment the usual two system directories are searched.
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(path, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        // Empty PATH elements are skipped; joined with the name they would give "/name" in the
        // root directory.
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

class PmrctlScsiTest : public pmrctl_test::PmrctlHiveTest {
  protected:
    void SetUp() override { Prepare(kRegistry, kFabric); }

    // The --hex answer in a file, as an administrator would keep it.
    std::string HexFile(const std::vector<std::string>& args) {
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns a string. After a failure the path is still returned and the
        // caller goes on with whatever was printed.
        const ProgramResult result = Run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string path = m_Hive.Dir() + "/answer.hex";
        // The stream is a temporary and closes here, so another program can read the whole file at
        // once. The name is fixed: a second call in one test overwrites the first answer.
        std::ofstream(path) << result.out;
        return path;
    }
};

// What the fabric says about one LUN, in the words the utility prints.
struct InquiryCase {
    const char* name;
    const char* lun;
    // The utility's word for the type, not the number in the fabric: type 1 is read as "tape".
    const char* deviceType;
    const char* vendor;
    const char* product;
    const char* revision;
};

// GoogleTest finds this by the argument's type and shows the case name in failures; otherwise it
// would print the raw bytes of the pointers.
void PrintTo(const InquiryCase& c, std::ostream* os) {
    *os << c.name;
}

class PmrctlInquiryHexTest : public PmrctlScsiTest,
                             public ::testing::WithParamInterface<InquiryCase> {};

TEST_P(PmrctlInquiryHexTest, SgInqReadsTheSimulatorsInquiryStrings) {
    const std::string sgInq = FindTool("sg_inq");
    // A missing utility skips the test with a hint and does not fail it, so the suite can run on a
    // machine without the package.
    if (sgInq.empty()) GTEST_SKIP() << "sg_inq is not installed (package sg3-utils, tools/setup)";
    const InquiryCase& c = GetParam();
    const std::string file =
        HexFile({"scsi", "Bus1Slot2", "210000005E005301", "inquiry", c.lun, "--hex"});
    const ProgramResult decoded = RunProgram(sgInq, {"--inhex=" + file});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    // Qualifier 0 means that a device is connected at this LUN. The strings below are searched as
    // the start of their fields, so blanks that fill up a field do not matter.
    EXPECT_NE(decoded.out.find("PQual=0"), std::string::npos) << decoded.out;
    EXPECT_NE(decoded.out.find(std::string("Peripheral device type: ") + c.deviceType),
              std::string::npos)
        << decoded.out;
    EXPECT_NE(decoded.out.find(std::string("Vendor identification: ") + c.vendor),
              std::string::npos)
        << decoded.out;
    EXPECT_NE(decoded.out.find(std::string("Product identification: ") + c.product),
              std::string::npos)
        << decoded.out;
    EXPECT_NE(decoded.out.find(std::string("Product revision level: ") + c.revision),
              std::string::npos)
        << decoded.out;
}

// Lun5 has no "type" in the fabric and must be read as a disk, which makes it the check of the
// default. Its other vendor also shows that the strings come from the LUN and not from the node.
INSTANTIATE_TEST_SUITE_P(Luns, PmrctlInquiryHexTest,
                         ::testing::Values(InquiryCase{"Lun0Disk", "0000000000000000", "disk",
                                                       "PELMAR", "QX ARRAY", "1.00"},
                                           InquiryCase{"Lun1Tape", "0001000000000000", "tape",
                                                       "PELMAR", "QX TAPE", "2.10"},
                                           InquiryCase{"Lun5", "0005000000000000", "disk", "OTHER",
                                                       "DISK", "0.9"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PmrctlScsiTest, SgLunsReadsTheReportedLuns) {
    const std::string sgLuns = FindTool("sg_luns");
    if (sgLuns.empty()) GTEST_SKIP() << "sg_luns is not installed (package sg3-utils, tools/setup)";
    const std::string file =
        HexFile({"scsi", "Bus1Slot2", "210000005E005301", "report-luns", "--hex"});
    std::ifstream in(file);
    std::vector<std::string> bytes;
    // Reading with >> splits at blanks and line breaks alike, so the layout of the --hex output
    // does not matter.
    for (std::string byte; in >> byte;) bytes.push_back(byte);
    // A header of 8 bytes and three entries of 8 make 32. This must hold before bytes[3] and the
    // loop below index the list.
    ASSERT_EQ(bytes.size(), 8u + 3 * 8) << "header and three LUNs";
    // The length is four bytes with the highest first, so a small number sits in the last one:
    // 0x18 is 24, three entries of 8, without the header.
    EXPECT_EQ(bytes[3], "18") << "list length 24";

    // Older sg_luns read no --inhex: each listed LUN is then decoded on its own.
    const bool readsHex = RunProgram(sgLuns, {"--help"}).err.find("--inhex") != std::string::npos;
    std::string decoded;
    if (readsHex) {
        decoded = RunProgram(sgLuns, {"--decode", "--inhex=" + file}).out;
    } else {
        // Starts behind the header and takes 8 bytes at a time, at 8, 16 and 24. Joined without
        // blanks they form one LUN of 16 digits, such as 0001000000000000.
        for (size_t at = 8; at + 8 <= bytes.size(); at += 8) {
            std::string lun;
            for (size_t i = at; i < at + 8; ++i) lun += bytes[i];
            const ProgramResult one = RunProgram(sgLuns, {"--test=" + lun});
            ASSERT_EQ(one.exitCode, 0) << one.err;
            decoded += one.out;
        }
    }
    // Both ways of decoding print the LUN in this form, so the check is the same for either.
    for (const char* lun : {"lun=0", "lun=1", "lun=5"})
        EXPECT_NE(decoded.find(lun), std::string::npos) << lun << " in " << decoded;
}

TEST_F(PmrctlScsiTest, WithoutHexTheAnswersAreDecoded) {
    const ProgramResult luns = Run({"scsi", "Bus1Slot2", "210000005E005301", "report-luns"});
    ASSERT_EQ(luns.exitCode, 0) << luns.err;
    EXPECT_EQ(luns.out, "0000000000000000\n0001000000000000\n0005000000000000\n");
    const ProgramResult inquiry =
        Run({"scsi", "Bus1Slot2", "210000005E005301", "inquiry", "0001000000000000"});
    ASSERT_EQ(inquiry.exitCode, 0) << inquiry.err;
    // The names keep the blanks that fill their fixed INQUIRY fields: PELMAR has two after it to
    // make 8 characters, and QX TAPE has nine to make 16.
    EXPECT_EQ(inquiry.out, "qualifier 0  device type 0x01  PELMAR  QX TAPE         2.10\n");
}

using pmrctl_test::RefusalCase;

class PmrctlScsiFailureTest : public PmrctlScsiTest,
                              public ::testing::WithParamInterface<RefusalCase> {};

// Nothing may reach standard output on failure, or a script that saves the answer would take an
// error for data.
TEST_P(PmrctlScsiFailureTest, ExplainsAndFails) {
    const ProgramResult result = RunRefused(GetParam());
    EXPECT_EQ(result.out, "");
}

// The blanks case is 16 characters long, the length of a real FC LUN, so a check of the length
// alone would let it through; "12" is the case that is too short.
INSTANTIATE_TEST_SUITE_P(
    Cases, PmrctlScsiFailureTest,
    ::testing::Values(
        RefusalCase{"NoReportLuns",
                    {"scsi", "Bus1Slot2", "210000005E005302", "report-luns", "--hex"},
                    1,
                    "answered REPORT LUNS with SCSI status 0x02"},
        RefusalCase{"UnknownNode",
                    {"scsi", "Bus1Slot2", "210000005E0053FF", "inquiry"},
                    1,
                    "sees no node 210000005E0053FF"},
        RefusalCase{"BadFcLun",
                    {"scsi", "Bus1Slot2", "210000005E005301", "inquiry", "12"},
                    1,
                    "not an FC LUN"},
        RefusalCase{"FcLunWithBlanks",
                    {"scsi", "Bus1Slot2", "210000005E005301", "inquiry", " 0010000 0000000"},
                    1,
                    "not an FC LUN"},
        RefusalCase{"BadWwpn", {"scsi", "Bus1Slot2", "xyz", "report-luns"}, 1, "not a WWPN"},
        RefusalCase{"NoCommand", {"scsi", "Bus1Slot2", "210000005E005301"}, 2, "subcommand"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
