// The requests sent as they are: pass-through, memory reads, bus reset, unmap, rescan.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driver/adapter_device.h"
#include "tests/driver/fabric_fixture.h"

namespace {

using driver::AdapterDevice;
using driver_test::Bytes;
using driver_test::LittleEndian32;
using driver_test::RequestsWith;
using driver_test::ServeFabric;

// Pins the byte layouts of the AdapterDevice requests by comparing journal entries with records
// written out by hand. The fixture attaches to this fabric and then clears the journal, so that
// the entries a test finds are its own and can be indexed from 0. Calls with arguments that do not
// fit, or without a device, must return a code and leave the journal empty. For pass-through, the
// return value tells whether the request worked, and the SCSI status is handed back separately
// through a pointer.
constexpr const char* kFabric = R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "nodes": [
    {"wwpn": "210000005E005311", "fc_id": "0000EF", "luns": [
        {"lun": "0001000000000000", "vendor": "PELMAR", "product": "QX DISK", "revision": "1.00"}]},
    {"wwpn": "210000005E005312", "fc_id": "0000E8", "report_luns": false}]}]})";

// A 6-byte INQUIRY asking for up to 255 bytes, the 0xFF in byte 4.
constexpr std::array<uint8_t, 6> kInquiry = {0x12, 0, 0, 0, 0xFF, 0};

class RequestsTest : public testing::Test {
  protected:
    void SetUp() override {
        m_Sim = ServeFabric(kFabric);
        m_Adapter.Attach(0, 1, 2);
        // A fatal failure here keeps the test body from running against a missing device.
        ASSERT_TRUE(m_Adapter.Present());
        m_Sim->ClearJournal();
    }

    std::shared_ptr<sim::Simulator> m_Sim;
    AdapterDevice m_Adapter;
};

TEST_F(RequestsTest, PassThroughSendsThe76ByteRecordAndTheData) {
    std::array<std::byte, 256> data{};
    // Starts from a value that the call is not expected to give, so the 0 checked later must have
    // been written by it.
    uint8_t status = 0xEE;

    EXPECT_EQ(m_Adapter.ScsiPassThrough(0xEF, 0x00010000, 0x00000000, data, 1, kInquiry, &status),
              0);

    EXPECT_EQ(status, 0);
    std::vector<sim::JournalEntry> sent = RequestsWith(*m_Sim, driver::kScsiPassThrough);
    ASSERT_EQ(sent.size(), 1u);
    // The fixed part is 4 bytes here, 12 of address, 4 of lengths and direction, 16 of further
    // words and 16 of CDB, which is 52. The 24 sense bytes bring the record to 76.
    std::vector<std::byte> record = Bytes({52, 0, 0, 0});  // header length, status
    for (std::byte b : LittleEndian32({0xEF, 0x00010000, 0})) record.push_back(b);
    for (int b : {6, 24, 1, 0}) record.push_back(std::byte(b));  // CDB, sense length, data in
    // The first word is the size of the data buffer, and the last is the offset at which the sense
    // bytes start.
    for (std::byte b : LittleEndian32({256, 2, 0, 52})) record.push_back(b);
    // The CDB field is always 16 bytes wide, and a shorter CDB is followed by zeros.
    for (int i = 0; i < 16; ++i) record.push_back(std::byte(i < 6 ? kInquiry[i] : 0));
    record.resize(76);  // sense
    EXPECT_EQ(sent[0].input, record);
    EXPECT_EQ(sent[0].outputCapacity, 76u);
    EXPECT_EQ(sent[0].dataCapacity, 256u);
    // The INQUIRY data came back in the buffer beside the record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[8]), 8), "PELMAR  ");
}

TEST_F(RequestsTest, PassThroughGivesTheScsiStatus) {
    std::array<std::byte, 8192> data{};
    // Bytes 6 to 9 are the allocation length, high byte first: 0x2000, the size of the data
    // buffer.
    std::array<uint8_t, 12> reportLuns = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0};
    uint8_t status = 0;

    // The target at 0xE8 refuses REPORT LUNS. The request as such still succeeds with 0, and the
    // refusal shows in the status as 2, CHECK CONDITION.
    EXPECT_EQ(m_Adapter.ScsiPassThrough(0xE8, 0, 0, data, 1, reportLuns, &status), 0);
    EXPECT_EQ(status, 2);
}

TEST_F(RequestsTest, FailedPassThroughStillCopiesTheStatusByte) {
    std::array<std::byte, 256> data{};
    uint8_t status = 0xEE;

    // No node has FC ID 0x123456: the driver fails the request.
    EXPECT_EQ(m_Adapter.ScsiPassThrough(0x123456, 0, 0, data, 1, kInquiry, &status), 31);
    // The status is written on failure too, so a 0 here says nothing unless the return value is
    // also 0.
    EXPECT_EQ(status, 0);
    // The status pointer may be null when the caller has no use for it.
    EXPECT_EQ(m_Adapter.ScsiPassThrough(0x123456, 0, 0, data, 1, kInquiry, nullptr), 31);
}

TEST_F(RequestsTest, OverlongCdbIsRefusedWithoutARequest) {
    std::array<std::byte, 16> data{};
    // One byte more than the 16 that the record has for a CDB.
    std::array<uint8_t, 17> cdb{};

    EXPECT_EQ(m_Adapter.ScsiPassThrough(0xEF, 0, 0, data, 1, cdb, nullptr), 87);
    EXPECT_TRUE(m_Sim->Requests().empty());
}

TEST_F(RequestsTest, ReadMemoryReadsWords) {
    std::array<std::byte, 16> buffer{};

    // The count is in words and the offset in bytes, so 4 words fill the 16-byte buffer exactly.
    EXPECT_EQ(m_Adapter.ReadMemory(0x40, 4, buffer), 0);

    std::vector<sim::JournalEntry> sent = RequestsWith(*m_Sim, driver::kReadMemory);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].input, LittleEndian32({0x40, 4}));
    EXPECT_EQ(sent[0].outputCapacity, 16u);
    // Each word reads as its own offset, which shows that the words arrive in order and 4 bytes
    // apart.
    EXPECT_EQ(std::vector<std::byte>(buffer.begin(), buffer.end()),
              LittleEndian32({0x40, 0x44, 0x48, 0x4C}));
}

TEST_F(RequestsTest, ReadMemoryRefusesASmallBuffer) {
    // One byte short of the 4 words asked for.
    std::array<std::byte, 15> buffer{};

    EXPECT_EQ(m_Adapter.ReadMemory(0x40, 4, buffer), 1);
    // A negative count is refused like a short buffer, with 1 and without a request.
    EXPECT_EQ(m_Adapter.ReadMemory(0x40, -1, buffer), 1);
    EXPECT_TRUE(m_Sim->Requests().empty());
}

TEST_F(RequestsTest, ResetBusUnmapAndRescanLayouts) {
    m_Adapter.ResetBus();
    EXPECT_TRUE(m_Adapter.UnmapLun(0x00010000, 0x00000002, 7, 3).ok);
    EXPECT_TRUE(m_Adapter.Rescan().ok);

    std::vector<sim::JournalEntry> sent = m_Sim->Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].code, driver::kResetBus);
    // The bus reset carries a single zero byte, whereas the rescan has no input at all.
    EXPECT_EQ(sent[0].input, Bytes({0}));
    EXPECT_EQ(sent[1].code, driver::kUnmapLun);
    // The two LUN halves are followed by the last two arguments as single bytes and two zero
    // bytes, 12 bytes in all.
    std::vector<std::byte> unmap = LittleEndian32({0x00010000, 2});
    for (int b : {7, 3, 0, 0}) unmap.push_back(std::byte(b));
    EXPECT_EQ(sent[1].input, unmap);
    EXPECT_EQ(sent[2].code, driver::kRescan);
    EXPECT_TRUE(sent[2].input.empty());
    for (const sim::JournalEntry& entry : sent) EXPECT_EQ(entry.outputCapacity, 0u);
}

// Each call has its own answer when there is no device: 6 from the requests that pass on an error
// code, 1 from the memory read, and -1 from binding, which has no node to look up.
TEST(NoDeviceTest, RequestsFailOrAreNotSent) {
    auto simulator = ServeFabric(R"({"devices": []})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    ASSERT_FALSE(adapter.Present());
    std::array<std::byte, 256> data{};
    uint8_t status = 0xEE;

    EXPECT_EQ(adapter.ScsiPassThrough(0xEF, 0, 0, data, 1, kInquiry, &status), 6);
    // Even without a device the status byte is overwritten with 0.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(adapter.UnmapLun(0, 0, 0, 0).error, 6u);
    EXPECT_EQ(adapter.Rescan().error, 6u);
    EXPECT_EQ(adapter.DownloadFirmware({}, data).error, 6u);
    EXPECT_EQ(adapter.ReadMemory(0, 4, data), 1);
    EXPECT_EQ(adapter.BindTarget({0x21000000, 0x5E005311}, 1), -1);
    EXPECT_EQ(adapter.UnbindTarget({0x21000000, 0x5E005311}, 1), -1);
    adapter.ResetBus();
    EXPECT_TRUE(simulator->Requests().empty());
}

}  // namespace
