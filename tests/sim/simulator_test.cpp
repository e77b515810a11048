// The simulator's answers, byte for byte, and its journal.
#include <gtest/gtest.h>

#include "driver/records.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/case_name.h"

namespace {

using simtest::Bytes;
using simtest::Hex;

// Checks the simulator through its Control interface, where requests and answers are plain bytes.
// The tests build a new simulator from a JSON fabric, open a device, send requests and compare the
// result, the returned bytes and often the journal; tables supply the requests, the errors and
// small device variations. Opening comes first because a request to a device that is not open
// fails. Output buffers are often prefilled with 0xEE, which tells bytes left alone from zeros
// that were written. The last tests cover the journal's order, stopping, limits and clearing.
struct Answer {
    const char* name;
    uint32_t code;
    const char* input;
    size_t outputCapacity;
    uint32_t bytesReturned;
    const char* output;  // the first bytesReturned bytes
};

class RequestLayout : public ::testing::TestWithParam<Answer> {};

TEST_P(RequestLayout, AnswersWithTheRecordLayout) {
    const Answer& a = GetParam();
    auto sim = simtest::MakeSimulator(simtest::kFabric);
    ASSERT_EQ(sim->Open(0), 0u);
    std::vector<std::byte> in = Bytes(a.input);
    std::vector<std::byte> out(a.outputCapacity, std::byte{0xEE});
    dev::IoResult r = sim->Control(0, a.code, in, out, {});
    ASSERT_TRUE(r.ok) << "error " << r.error;
    EXPECT_EQ(r.bytesReturned, a.bytesReturned);
    EXPECT_EQ(Hex(std::span(out).first(r.bytesReturned)), Hex(Bytes(a.output)));

    // Requests() leaves out the journal entry for Open, so the single one here is the Control
    // call.
    auto requests = sim->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].device, 0);
    EXPECT_EQ(requests[0].code, a.code);
    EXPECT_EQ(requests[0].input, in);
    EXPECT_EQ(requests[0].outputCapacity, a.outputCapacity);
    EXPECT_TRUE(requests[0].ok);
    EXPECT_EQ(requests[0].bytesReturned, a.bytesReturned);
}

// Three records of 40 bytes. A WWN is stored as two little-endian words, high word first:
// 0x210000005E00533C becomes 00000021 3C53005E. The node WWN is at 8, the FC ID at 16, then single
// bytes from 20 for SCSI ID, mapped and claimed, and the flags at 28. The second node has target
// and present switched off and so flags 0; the others name neither and get 0C.
const char kNodeList[] =
    "00000021 3C53005E 00000020 3C53005E EF000000 03 01 01 00 00000000 0C000000 0000000000000000"
    "00000021 3D53005E 00000000 00000000 E8000000 00 00 00 00 00000000 00000000 0000000000000000"
    "00000021 3E53005E 00000000 00000000 E4000000 00 00 00 00 00000000 0C000000 0000000000000000";

// ReadMemory starts at 0xFC, one word before the configured range. A word outside a range reads as
// its own offset, so FC comes first, then 0xCAFEF00D and 7. The unaligned read at 0x102 spans both
// words: FE CA from the first, 07 00 from the second. The firmware text "done" and the version
// "v1" come with a terminating zero, which makes 5 and 3 bytes whatever the buffer's capacity.
INSTANTIATE_TEST_SUITE_P(
    EveryRequest, RequestLayout,
    ::testing::Values(
        Answer{"GetLocation", driver::kGetLocation, "", 8, 8, "01000000 04000000"},
        Answer{"ReadMemory", driver::kReadMemory, "FC000000 03000000", 12, 12,
               "FC000000 0DF0FECA 07000000"},
        Answer{"ReadMemoryUnaligned", driver::kReadMemory, "02010000 01000000", 4, 4, "FECA 0700"},
        Answer{"DownloadFirmware", driver::kDownloadFirmware, "0102030405", 80, 5, "646F6E6500"},
        Answer{"GetIdentity", driver::kGetIdentity, "", 28, 28,
               "01618203 23C1AC01 00000020 C353005E 00000010 C353005E 01000000"},
        Answer{"BindTarget", driver::kBindTarget,
               "00000021 3C53005E 0000000000000000 EF000000 05 00 00 00", 0, 0, ""},
        Answer{"GetNodeList", driver::kGetNodeList, "", 8192, 120, kNodeList},
        Answer{"GetDriverVersion", driver::kGetDriverVersion, "", 80, 3, "763100"},
        Answer{"UnbindTarget", driver::kUnbindTarget,
               "00000021 3C53005E 0000000000000000 EF000000 05 00 00 00", 0, 0, ""},
        Answer{"UnmapLun", driver::kUnmapLun, "00000100 00000000 05 01 0000", 0, 0, ""},
        Answer{"Rescan", driver::kRescan, "", 0, 0, ""},
        Answer{"ResetBus", driver::kResetBus, "00", 0, 0, ""}),
    test_support::CaseName());

TEST(Simulator, PassThroughAnswersInTheRecordItWasSent) {
    auto sim = simtest::MakeSimulator(simtest::kFabric);
    ASSERT_EQ(sim->Open(0), 0u);
    // This one vector serves as input and output, so the simulator has to take what it needs from
    // the request before overwriting it. The inquiry allows 255 bytes and the buffer 256, yet 36
    // come back because the inquiry data is no longer than that.
    auto record = simtest::PassThroughRecord(0xEF, 0, 0, 256, {0x12, 0, 0, 0, 0xFF, 0});
    std::vector<std::byte> data(256, std::byte{0xEE});
    // One block as input and output, as the program sends it.
    dev::IoResult r = sim->Control(0, driver::kScsiPassThrough, record, record, data);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytesReturned, 76u);
    EXPECT_EQ(record[2], std::byte{0});
    EXPECT_EQ(simtest::Le32(record, 20), 36u);
    EXPECT_EQ(record[36], std::byte{0x12});
    // Byte 4 is 1F, or 31, the number of bytes after it: 5 + 31 = 36. Vendor, product and revision
    // are padded with spaces to 8, 16 and 4.
    EXPECT_EQ(Hex(std::span(data).first(36)),
              Hex(Bytes("00 00 05 02 1F 00 00 00"
                        "50454C4D41522020"                  // "PELMAR  "
                        "5158204449534B202020202020202020"  // "QX DISK         "
                        "312E3030")));                      // "1.00"
    EXPECT_EQ(data[36], std::byte{0xEE}) << "nothing beyond the inquiry data";
}

// A command for one target and logical unit, with the SCSI status and data it should give. lunHigh
// is the upper half of the 64-bit LUN, so 0x00010000 selects 0001000000000000. dataLength should
// stay within the 256-byte buffer the test supplies.
struct Command {
    const char* name;
    uint32_t fcId, lunHigh, lunLow, dataLength;
    std::vector<uint8_t> cdb;
    uint8_t status;
    const char* data;  // the data moved
};

class PassThrough : public ::testing::TestWithParam<Command> {};

TEST_P(PassThrough, AnswersTheCommand) {
    const Command& c = GetParam();
    auto sim = simtest::MakeSimulator(simtest::kFabric);
    ASSERT_EQ(sim->Open(0), 0u);
    auto record = simtest::PassThroughRecord(c.fcId, c.lunHigh, c.lunLow, c.dataLength, c.cdb);
    std::vector<std::byte> out(76);
    std::vector<std::byte> data(256, std::byte{0xEE});
    dev::IoResult r = sim->Control(0, driver::kScsiPassThrough, record, out, data);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(std::to_integer<int>(out[2]), c.status);
    std::vector<std::byte> expected = Bytes(c.data);
    EXPECT_EQ(simtest::Le32(out, 20), expected.size());
    EXPECT_EQ(Hex(std::span(data).first(expected.size())), Hex(expected));
    // The byte after the expected data must still hold the fill; data that takes up the whole
    // buffer leaves no such byte to look at.
    if (expected.size() < data.size()) {
        EXPECT_EQ(data[expected.size()], std::byte{0xEE});
    }
    // Status 2 is CHECK CONDITION, which comes with sense data at 52: 70 marks the fixed format,
    // and the sense key is in its third byte, at 54.
    if (c.status == 2) {
        EXPECT_EQ(out[52], std::byte{0x70});
        EXPECT_EQ(out[54], std::byte{0x05}) << "ILLEGAL REQUEST";
    }
}

// REPORT LUNS answers with an 8-byte header and 8 bytes per unit. The header still says 16 for two
// units when the allocation length of 12 or the data length of 16 cuts the answer short. The
// allocation length is big-endian in command bytes 6 to 9, so 0x20 in byte 8 means 8192. The first
// inquiry byte joins qualifier and type: 1 << 5 | 1 is 21. An unknown unit gives 3 << 5 | 1F, or
// 7F, with status 0 rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Commands, PassThrough,
    ::testing::Values(
        Command{"ReportLuns",
                0xEF,
                0,
                0,
                256,
                {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0},
                0,
                "00000010 00000000 0000000000000000 0001000000000000"},
        Command{"ReportLunsCutByAllocation",
                0xEF,
                0,
                0,
                256,
                {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0},
                0,
                "00000010 00000000 00000000"},
        Command{"ReportLunsCutByDataLength",
                0xEF,
                0,
                0,
                16,
                {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0},
                0,
                "00000010 00000000 0000000000000000"},
        Command{"ReportLunsUnsupported",
                0xE4,
                0,
                0,
                256,
                {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0},
                2,
                ""},
        Command{"InquiryQualifierOne",
                0xEF,
                0x00010000,
                0,
                256,
                {0x12, 0, 0, 0, 0xFF, 0},
                0,
                "21 00 05 02 1F 00 00 00 50454C4D41522020 51582054415045202020202020202020 "
                "32202020"},
        Command{"InquiryNoSuchLun",
                0xEF,
                0x00020000,
                0,
                256,
                {0x12, 0, 0, 0, 0xFF, 0},
                0,
                "7F 00 05 02 1F 00 00 00 2020202020202020 20202020202020202020202020202020 "
                "20202020"},
        Command{
            "InquiryAllocationLength", 0xEF, 0, 0, 256, {0x12, 0, 0, 0, 5, 0}, 0, "00 00 05 02 1F"},
        Command{"InquiryVitalProductData", 0xEF, 0, 0, 256, {0x12, 1, 0x80, 0, 0xFF, 0}, 2, ""},
        Command{"UnknownCommand", 0xEF, 0, 0, 256, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2, ""}),
    test_support::CaseName());

TEST(Simulator, ReportLunsLengthBeyondTheBufferCopiesWhatFits) {
    std::string json = R"({"devices": [{"number": 0, "nodes": [{"wwpn": "0000000000000001",
        "fc_id": 1, "luns": [)";
    // The index fills the first four digits, so the units run from 0000 to 044B. All 1100 need 8 +
    // 8800 bytes, more than the 8192 offered.
    for (int i = 0; i < 1100; ++i) {
        char lun[64];
        std::snprintf(lun, sizeof lun, "%s{\"lun\": \"%04X000000000000\"}", i ? "," : "", i);
        json += lun;
    }
    json += "]}]}]}";
    auto sim = simtest::MakeSimulator(json);
    ASSERT_EQ(sim->Open(0), 0u);
    auto record =
        simtest::PassThroughRecord(1, 0, 0, 8192, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0});
    std::vector<std::byte> data(8192);
    ASSERT_TRUE(sim->Control(0, driver::kScsiPassThrough, record, record, data).ok);
    // The header gives the full length, 8800 or 0x2260, although the list is cut. After it there
    // is room for (8192 - 8) / 8 = 1023 units, numbers 0 to 1022, and 1022 is 03FE.
    EXPECT_EQ(Hex(std::span(data).first(8)), "00 00 22 60 00 00 00 00");  // 1100 * 8
    EXPECT_EQ(Hex(std::span(data).last(8)), "03 FE 00 00 00 00 00 00");   // LUN 1022
    EXPECT_EQ(simtest::Le32(record, 20), 8192u);
}

// A request that should fail and the error it should give. The input is a std::string because the
// pass-through records are built at run time.
struct Failure {
    const char* name;
    int device;
    uint32_t code;
    std::string input;
    size_t outputCapacity;
    uint32_t error;
};

class RequestFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(RequestFailure, FailsWithTheErrorAndLeavesTheOutput) {
    const Failure& f = GetParam();
    auto sim = simtest::MakeSimulator(simtest::kFabric);
    ASSERT_EQ(sim->Open(f.device), 0u);
    std::vector<std::byte> in = Bytes(f.input);
    std::vector<std::byte> out(f.outputCapacity, std::byte{0xEE});
    std::vector<std::byte> data(64, std::byte{0xEE});
    dev::IoResult r = sim->Control(f.device, f.code, in, out, data);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, f.error);
    EXPECT_EQ(r.bytesReturned, 0u);
    // ASSERT ends the test at the first changed byte instead of printing a failure for each one.
    for (std::byte b : out) ASSERT_EQ(b, std::byte{0xEE});
    for (std::byte b : data) ASSERT_EQ(b, std::byte{0xEE});
    auto requests = sim->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].ok);
    EXPECT_EQ(requests[0].error, f.error);
}

// Gives a complete inquiry record as hexadecimal text for the input column; the test turns it back
// into bytes. With the record itself in order, the target or the output capacity decides the
// failure.
std::string PassThroughHex(uint32_t fcId) {
    return Hex(simtest::PassThroughRecord(fcId, 0, 0, 64, {0x12, 0, 0, 0, 0xFF, 0}));
}

// Here 122 answers an output buffer that is too small, and 87 an input that is too short or cannot
// be met. The node list needs 3 * 40 = 120 bytes and gets 119; five memory words need 20 and get
// 16. MemoryPastTheEnd starts at 0xFFFFFFFC, where one word is left of the 32-bit range and two
// are asked for. Device 3 has its errors configured, one by request name and one by code.
INSTANTIATE_TEST_SUITE_P(
    Errors, RequestFailure,
    ::testing::Values(
        Failure{"UnknownCode", 0, 0x230830, "", 80, 1},
        Failure{"ForcedLocation", 3, driver::kGetLocation, "", 8, 31},
        Failure{"ForcedByCode", 3, driver::kGetDriverVersion, "", 80, 1167},
        Failure{"LocationSmallOutput", 0, driver::kGetLocation, "", 4, 122},
        Failure{"MemoryShortInput", 0, driver::kReadMemory, "00000000", 16, 87},
        Failure{"MemorySmallOutput", 0, driver::kReadMemory, "00000000 05000000", 16, 122},
        Failure{"MemoryPastTheEnd", 0, driver::kReadMemory, "FCFFFFFF 02000000", 8, 87},
        Failure{"IdentitySmallOutput", 0, driver::kGetIdentity, "", 24, 122},
        Failure{"BindShortInput", 0, driver::kBindTarget, "00000021 3C53005E", 0, 87},
        Failure{"BindUnknownNode", 0, driver::kBindTarget,
                "01000000 00000000 0000000000000000 "
                "00000000 00000000",
                0, 87},
        Failure{"NodeListSmallOutput", 0, driver::kGetNodeList, "", 119, 122},
        Failure{"VersionSmallOutput", 0, driver::kGetDriverVersion, "", 1, 122},
        Failure{"UnmapShortInput", 0, driver::kUnmapLun, "00000000 00000000", 0, 87},
        Failure{"ResetBusNoInput", 0, driver::kResetBus, "", 0, 87},
        Failure{"PassThroughShortInput", 0, driver::kScsiPassThrough, "520000", 76, 87},
        Failure{"PassThroughSmallOutput", 0, driver::kScsiPassThrough, PassThroughHex(0xEF), 40,
                122},
        Failure{"PassThroughNoSuchTarget", 0, driver::kScsiPassThrough, PassThroughHex(0x123456),
                76, 31},
        Failure{"PassThroughTargetAbsent", 0, driver::kScsiPassThrough, PassThroughHex(0xE8), 76,
                31}),
    test_support::CaseName());

TEST(Simulator, NodeListAnswers122UntilTheBufferHoldsWhatItClaims) {
    auto sim = simtest::MakeSimulator(R"({"devices": [{"number": 0, "node_list_bytes": 20000,
        "nodes": [{"wwpn": "0000000000000001"}]}]})");
    ASSERT_EQ(sim->Open(0), 0u);
    std::vector<uint32_t> errors;
    // 8192 and 16384 are below the configured 20000 and fail; 32768 is enough. The answer is then
    // one record of 40 bytes, so node_list_bytes governs the room demanded, not the amount
    // returned.
    for (size_t size = 8192;; size *= 2) {
        std::vector<std::byte> out(size);
        dev::IoResult r = sim->Control(0, driver::kGetNodeList, {}, out, {});
        if (r.ok) {
            EXPECT_EQ(size, 32768u);
            EXPECT_EQ(r.bytesReturned, 40u);
            break;
        }
        errors.push_back(r.error);
    }
    EXPECT_EQ(errors, (std::vector<uint32_t>{122, 122}));
}

TEST(Simulator, NodeListPadIsAPartialRecord) {
    auto sim = simtest::MakeSimulator(R"({"devices": [{"number": 0, "node_list_pad": 10,
        "nodes": [{"wwpn": "0000000000000001"}]}]})");
    ASSERT_EQ(sim->Open(0), 0u);
    std::vector<std::byte> out(8192, std::byte{0xEE});
    dev::IoResult r = sim->Control(0, driver::kGetNodeList, {}, out, {});
    ASSERT_TRUE(r.ok);
    // One 40-byte record plus 10 bytes of padding, so the count is not a multiple of the record
    // size. The zero at 49 shows that the padding was written over the fill.
    EXPECT_EQ(r.bytesReturned, 50u);
    EXPECT_EQ(out[49], std::byte{0});
}

TEST(Simulator, BindAndUnbindChangeTheNodeTheListReports) {
    auto sim = simtest::MakeSimulator(simtest::kFabric);
    ASSERT_EQ(sim->Open(0), 0u);
    // The record names the node by its port WWN, high word first, and holds the SCSI ID to assign
    // at byte 20, here 7.
    auto record = Bytes("00000021 3D53005E 0000000000000000 E8000000 07 00 00 00");
    ASSERT_TRUE(sim->Control(0, driver::kBindTarget, record, {}, {}).ok);
    auto node = sim->FindNode(0, 0x210000005E00533D);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->scsiId, 7);
    EXPECT_TRUE(node->mapped);
    std::vector<std::byte> list(8192);
    ASSERT_TRUE(sim->Control(0, driver::kGetNodeList, {}, list, {}).ok);
    // The second record starts at 40 and has its SCSI ID at 20, so byte 60 is the ID and 61 the
    // mapped flag.
    EXPECT_EQ(Hex(std::span(list).subspan(60, 2)), "07 01");

    ASSERT_TRUE(sim->Control(0, driver::kUnbindTarget, record, {}, {}).ok);
    EXPECT_FALSE(sim->FindNode(0, 0x210000005E00533D)->mapped);
    ASSERT_TRUE(sim->Control(0, driver::kGetNodeList, {}, list, {}).ok);
    // Unbinding clears the mapped flag but leaves the SCSI ID at 7.
    EXPECT_EQ(Hex(std::span(list).subspan(60, 2)), "07 00");
}

struct Variant {
    const char* name;
    const char* device;  // the fields of device 0
    uint32_t code;
    size_t outputCapacity;
    bool ok;
    // Read as bytesReturned when ok is true and as the error code otherwise, which is why the test
    // asserts ok before comparing.
    uint32_t bytesOrError;
    const char* output;
};

class DeviceVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(DeviceVariant, Answers) {
    const Variant& v = GetParam();
    // The fields are spliced in after the number and its comma, so the text must hold at least one
    // field and no trailing comma.
    auto sim =
        simtest::MakeSimulator(std::string(R"({"devices": [{"number": 0, )") + v.device + "}]}");
    ASSERT_EQ(sim->Open(0), 0u);
    std::vector<std::byte> out(v.outputCapacity);
    dev::IoResult r = sim->Control(0, v.code, {}, out, {});
    ASSERT_EQ(r.ok, v.ok);
    EXPECT_EQ(r.ok ? r.bytesReturned : r.error, v.bytesOrError);
    if (r.ok) {
        EXPECT_EQ(Hex(std::span(out).first(r.bytesReturned)), Hex(Bytes(v.output)));
    }
}

// An identity of 8 bytes gives the first two words, while one of 0 bytes fails with 31, as a null
// driver version does. "abcd" exactly fills a 4-byte buffer and succeeds without a terminating
// zero, so a reader must go by the byte count. An empty firmware object succeeds with no bytes,
// and a device without bus and slot reports both as 0.
INSTANTIATE_TEST_SUITE_P(
    Fabrics, DeviceVariant,
    ::testing::Values(Variant{"IdentityEightBytes", R"("identity": {"revision": 5, "hardware_id": 6,
                "bytes": 8})",
                              driver::kGetIdentity, 28, true, 8, "05000000 06000000"},
                      Variant{"IdentityFails", R"("identity": {"revision": 5, "bytes": 0})",
                              driver::kGetIdentity, 28, false, 31, ""},
                      Variant{"NoDriverVersion", R"("driver_version": null)",
                              driver::kGetDriverVersion, 80, false, 31, ""},
                      Variant{"VersionFillsTheBuffer", R"("driver_version": "abcd")",
                              driver::kGetDriverVersion, 4, true, 4, "61626364"},
                      Variant{"FirmwareFails", R"("firmware": {"error": 1450})",
                              driver::kDownloadFirmware, 80, false, 1450, ""},
                      Variant{"FirmwareSilentSuccess", R"("firmware": {})",
                              driver::kDownloadFirmware, 80, true, 0, ""},
                      Variant{"DefaultLocation", R"("state": "present")", driver::kGetLocation, 8,
                              true, 8, "00000000 00000000"}),
    test_support::CaseName());

TEST(Simulator, MemoryFillAndThePatternAround) {
    auto sim = simtest::MakeSimulator(R"({"devices": [{"number": 0,
        "memory": [{"offset": 16, "fill": "0xAAAAAAAA", "count": 2}]}]})");
    ASSERT_EQ(sim->Open(0), 0u);
    std::vector<std::byte> out(16);
    ASSERT_TRUE(sim->Control(0, driver::kReadMemory, Bytes("0C000000 04000000"), out, {}).ok);
    // The fill covers bytes 16 to 23. The read takes four words from 12, so those at 12 and 24 lie
    // outside it and read as their offsets, 0C and 18.
    EXPECT_EQ(Hex(out), Hex(Bytes("0C000000 AAAAAAAA AAAAAAAA 18000000")));
}

TEST(Simulator, JournalListsOpensRequestsAndClosesInOrder) {
    auto sim = simtest::MakeSimulator(simtest::kFabric);
    using Kind = sim::JournalEntry::Kind;
    EXPECT_EQ(sim->Open(1), dev::kBusy);
    EXPECT_EQ(sim->Open(2), dev::kFileNotFound);
    // Device 7 is not in the fabric at all and fails the same way as device 2, which is listed as
    // missing.
    EXPECT_EQ(sim->Open(7), dev::kFileNotFound);
    EXPECT_EQ(sim->Open(0), 0u);
    EXPECT_EQ(sim->OpenCount(0), 1);
    std::vector<std::byte> out(8);
    sim->Control(0, driver::kGetLocation, {}, out, {});
    sim->Close(0);
    EXPECT_EQ(sim->OpenCount(0), 0);
    // A closed device refuses requests, yet the attempt is journaled, which makes seven entries:
    // four opens, two requests and a close.
    EXPECT_EQ(sim->Control(0, driver::kGetLocation, {}, out, {}).error, dev::kInvalidHandle);

    auto journal = sim->Journal();
    ASSERT_EQ(journal.size(), 7u);
    struct Seen {
        Kind kind;
        int device;
        bool ok;
        uint32_t error;
    };
    std::vector<Seen> expected{{Kind::Open, 1, false, 170}, {Kind::Open, 2, false, 2},
                               {Kind::Open, 7, false, 2},   {Kind::Open, 0, true, 0},
                               {Kind::Request, 0, true, 0}, {Kind::Close, 0, true, 0},
                               {Kind::Request, 0, false, 6}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(journal[i].kind, expected[i].kind);
        EXPECT_EQ(journal[i].device, expected[i].device);
        EXPECT_EQ(journal[i].ok, expected[i].ok);
        EXPECT_EQ(journal[i].error, expected[i].error);
    }
    EXPECT_EQ(journal[4].outputCapacity, 8u);
    EXPECT_EQ(journal[4].bytesReturned, 8u);
}

TEST(Simulator, JournalCanBeStoppedAndCleared) {
    auto sim = simtest::MakeSimulator(simtest::kFabric);
    ASSERT_EQ(sim->Open(0), 0u);
    // Removes the entry of the Open above, so the size of 0 checked below depends on the request
    // alone.
    sim->ClearJournal();
    sim->SetJournaling(false);
    sim->Control(0, driver::kRescan, {}, {}, {});
    EXPECT_EQ(sim->JournalSize(), 0u);
    sim->SetJournaling(true);
    sim->Control(0, driver::kRescan, {}, {}, {});
    ASSERT_EQ(sim->Requests().size(), 1u);
    EXPECT_EQ(sim->Requests()[0].code, driver::kRescan);
}

struct LimitCase {
    const char* name;
    // The first value bounds the number of entries, the second the input bytes they hold together;
    // an empty initialiser sets no limit.
    sim::JournalLimit limit;
    std::vector<uint64_t> kept;  // sequence numbers left
};

class JournalLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Device 0 opened, then firmware downloads of 1, 2, 3, 4 and 5 bytes.
TEST_P(JournalLimitTest, DropsTheOldestEntries) {
    auto sim = simtest::MakeSimulator(simtest::kFabric);
    sim->SetJournalLimit(GetParam().limit);
    ASSERT_EQ(sim->Open(0), 0u);
    std::vector<std::byte> text(80);
    for (int n = 1; n <= 5; ++n)
        sim->Control(0, driver::kDownloadFirmware, std::vector<std::byte>(n, std::byte(n)), text,
                     {});
    sim::JournalPage page = sim->ReadJournal(false);
    std::vector<uint64_t> kept;
    for (const auto& e : page.entries) {
        kept.push_back(e.sequence);
        if (e.kind == sim::JournalEntry::Kind::Request) {  // each keeps its own input
            // The open takes sequence 1 and a download of n bytes takes n + 1, so sequence 5 goes
            // with 04 04 04 04. An input attached to the wrong entry after dropping would not
            // match.
            EXPECT_EQ(e.input, std::vector<std::byte>(e.sequence - 1, std::byte(e.sequence - 1)));
        }
    }
    EXPECT_EQ(kept, GetParam().kept);
    EXPECT_EQ(page.dropped, 6 - kept.size());
}

// With 9 input bytes allowed, the last two downloads fit exactly, 4 + 5, and the 3 before them
// would make 12. With 3 allowed, the newest entry is over the limit by itself and still stays.
INSTANTIATE_TEST_SUITE_P(Cases, JournalLimitTest,
                         ::testing::Values(LimitCase{"Unlimited", {}, {1, 2, 3, 4, 5, 6}},
                                           LimitCase{"ByEntries", {2, SIZE_MAX}, {5, 6}},
                                           LimitCase{"ByInputBytes", {SIZE_MAX, 9}, {5, 6}},
                                           LimitCase{
                                               "NewestAloneOverTheLimit", {SIZE_MAX, 3}, {6}}),
                         test_support::CaseName());

TEST(Simulator, JournalReadAndClearedInOneStep) {
    auto sim = simtest::MakeSimulator(simtest::kFabric);
    // There is room for one entry, so the request pushes out the open and dropped becomes 1.
    sim->SetJournalLimit({1, SIZE_MAX});
    ASSERT_EQ(sim->Open(0), 0u);
    sim->Control(0, driver::kRescan, {}, {}, {});
    sim::JournalPage page = sim->ReadJournal(true);
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.dropped, 1u);
    // Clearing resets the dropped count along with the entries.
    EXPECT_EQ(sim->ReadJournal(false).entries.size(), 0u);
    EXPECT_EQ(sim->ReadJournal(false).dropped, 0u);
    sim->Close(0);
    ASSERT_EQ(sim->Journal().size(), 1u);
    // Sequence numbers carry on after clearing: open 1, request 2, close 3.
    EXPECT_EQ(sim->Journal()[0].sequence, 3u);
}

}  // namespace
