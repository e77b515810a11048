// Discovering a target's LUNs with REPORT LUNS and INQUIRY, or by probing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/lun_discovery.h"
#include "platform/bytes/byte_order.h"
#include "tests/driver/fabric_fixture.h"
#include "tests/support/case_name.h"

namespace driver {

// Runs driver::DiscoverLuns against simulated targets and compares the LUNs found and the number
// of pass-through commands spent. Fabric wraps the fields of one target in a whole device, and
// CommandsSent turns the journal back into opcodes and LUNs. The counts tell the ways apart:
// REPORT LUNS costs one command plus an INQUIRY for each LUN listed, probing costs 256, and
// falling back costs 257. This printer sits in the namespace of DiscoveredLun so that GoogleTest
// finds it by argument-dependent lookup.
void PrintTo(const DiscoveredLun& lun, std::ostream* os) {
    *os << std::hex << lun.high << ':' << lun.low << ' ' << (lun.inquiry ? *lun.inquiry : "(none)");
}

}  // namespace driver

namespace {

using driver::AdapterDevice;
using driver::DiscoveredLun;
using driver_test::RequestsWith;
using driver_test::ServeFabric;

// The inquiry text keeps the padding of its fields: 8 characters of vendor, 16 of product and 4 of
// revision, 28 in all.
constexpr const char* kDisk = "PELMAR  QX DISK         1.00";

// The target text follows a comma, so it must hold at least one field or the JSON does not parse.
std::string Fabric(const std::string& target) {
    return R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "nodes": [
        {"wwpn": "210000005E005311", "fc_id": "0000EF", )" +
           target + "}]}]}";
}

// The CDB of each pass-through sent, with its LUN.
struct Command {
    uint8_t opcode;
    uint32_t lunHigh;
};

std::vector<Command> CommandsSent(const sim::Simulator& simulator) {
    std::vector<Command> commands;
    for (const sim::JournalEntry& entry : RequestsWith(simulator, driver::kScsiPassThrough)) {
        const std::byte* in = entry.input.data();
        // In the pass-through record the high LUN half is the little-endian word at byte 8 and the
        // CDB starts at byte 36.
        commands.push_back({std::to_integer<uint8_t>(in[36]), byte_order::LoadLe32(in + 8)});
    }
    return commands;
}

struct DiscoveryCase {
    const char* name;
    std::string target;  // fields of the target node
    bool useReportLuns;
    std::vector<DiscoveredLun> luns;
    // Pass-through commands expected in all, REPORT LUNS and INQUIRY together.
    size_t commands;
};

class LunDiscoveryTest : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(LunDiscoveryTest, FindsTheTargetsLuns) {
    const DiscoveryCase& c = GetParam();
    auto simulator = ServeFabric(Fabric(c.target));
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    // 0xEF is the FC ID that Fabric gives the target.
    EXPECT_EQ(driver::DiscoverLuns(adapter, 0xEF, c.useReportLuns), c.luns);
    EXPECT_EQ(CommandsSent(*simulator).size(), c.commands);
}

// Three LUNs that differ in their qualifier: the first sets none, the others have 1 and 3. REPORT
// LUNS gives all three, while probing drops the one with qualifier 3.
constexpr const char* kTwoLuns = R"("luns": [
    {"lun": "0000000000000000", "vendor": "PELMAR", "product": "QX DISK", "revision": "1.00"},
    {"lun": "0001000000000000", "qualifier": 1, "vendor": "PELMAR", "product": "QX DISK",
     "revision": "1.00"},
    {"lun": "0002000000000000", "qualifier": 3, "vendor": "PELMAR", "product": "QX DISK",
     "revision": "1.00"}])";

// With REPORT LUNS the two-LUN constant costs 1 + 3 = 4 commands, since it lists three units. A
// failed INQUIRY keeps its LUN but leaves the text unset. A short one gives the text that arrived:
// 11 bytes less the 8 before the vendor leave "PEL", and 4 bytes leave an empty text, which is not
// the same as no text.
INSTANTIATE_TEST_SUITE_P(
    Ways, LunDiscoveryTest,
    testing::Values(DiscoveryCase{"ReportLuns",
                                  kTwoLuns,
                                  true,
                                  {{0, 0, kDisk}, {0x00010000, 0, kDisk}, {0x00020000, 0, kDisk}},
                                  4},
                    DiscoveryCase{"ProbingKeepsQualifiers0And1",
                                  kTwoLuns,
                                  false,
                                  {{0, 0, kDisk}, {0x00010000, 0, kDisk}},
                                  256},
                    DiscoveryCase{"FailedReportLunsFallsBackToProbing",
                                  std::string(R"("report_luns": false, )") + kTwoLuns,
                                  true,
                                  {{0, 0, kDisk}, {0x00010000, 0, kDisk}},
                                  257},
                    DiscoveryCase{"FailedInquiryLeavesNoText",
                                  R"("luns": [{"lun": "0000000000000000", "inquiry_fails": true},
                                  {"lun": "0000000000000001", "vendor": "PELMAR"}])",
                                  true,
                                  {{0, 0, std::nullopt}, {0, 1, "PELMAR                      "}},
                                  3},
                    DiscoveryCase{"ShortInquiryTextEndsEarly",
                                  R"("luns": [{"lun": "0000000000000000", "vendor": "PELMAR",
                                   "inquiry_bytes": 11},
                                  {"lun": "0001000000000000", "vendor": "PELMAR",
                                   "inquiry_bytes": 4}])",
                                  true,
                                  {{0, 0, "PEL"}, {0x00010000, 0, ""}},
                                  3}),
    test_support::CaseName());

// The claimed list length is far more than the answer can hold, so the buffer decides: 1023
// entries of 8 bytes and the 8-byte header make 8192 bytes. The entries past the two real LUNs are
// kept as well.
TEST(LunDiscoveryTest, ListLengthBeyondTheBufferGives1023Luns) {
    auto simulator = ServeFabric(Fabric(R"("report_luns_length": "0xFFFFFFF8", "luns": [
            {"lun": "0000000000000000"}, {"lun": "0001000000000000"}])"));
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    std::vector<DiscoveredLun> luns = driver::DiscoverLuns(adapter, 0xEF, true);

    ASSERT_EQ(luns.size(), 1023u);
    EXPECT_EQ(luns[1].high, 0x00010000u);
    // One REPORT LUNS and 1023 INQUIRY commands, one for each entry taken.
    EXPECT_EQ(CommandsSent(*simulator).size(), 1024u);
}

TEST(LunDiscoveryTest, CommandsGoToTheTargetsAddress) {
    auto simulator = ServeFabric(Fabric(kTwoLuns));
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    // An address no node has: every command fails and nothing is found.
    EXPECT_TRUE(driver::DiscoverLuns(adapter, 0x123456, true).empty());
    std::vector<Command> commands = CommandsSent(*simulator);
    ASSERT_EQ(commands.size(), 257u);
    // The failed REPORT LUNS comes first, then the probing starts with INQUIRY.
    EXPECT_EQ(commands[0].opcode, 0xA0);
    EXPECT_EQ(commands[1].opcode, 0x12);
    // Probing ends at LUN 255, whose number sits in the second byte of the LUN and so in bits 16
    // to 23 of the high half.
    EXPECT_EQ(commands[256].lunHigh, 255u << 16);
}

}  // namespace
