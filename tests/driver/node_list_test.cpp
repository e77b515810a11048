// The node list: reading it, its lookups, and binding targets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/adapter_device.h"
#include "driver/wwn.h"
#include "tests/driver/fabric_fixture.h"
#include "tests/support/case_name.h"

namespace {

using driver::AdapterDevice;
using driver_test::FabricWithNodes;
using driver_test::RequestsWith;
using driver_test::ServeFabric;

// Follows the node list of AdapterDevice from reading it to using it. Attach reads the list, so
// each fabric is altered and served before the adapter attaches, and the journal then holds one
// output capacity per attempt, which this function collects in order. SetNodeMapped changes the
// record the adapter holds, and RefreshNodeList reads the list anew while carrying those mapped
// bytes over by WWPN. Lookups and binding work on the held list, so an empty one gives empty
// texts, an FC ID of 0 and -1.
std::vector<uint32_t> NodeListCapacities(const sim::Simulator& simulator) {
    std::vector<uint32_t> sizes;
    for (const sim::JournalEntry& entry : RequestsWith(simulator, driver::kGetNodeList))
        sizes.push_back(entry.outputCapacity);
    return sizes;
}

struct SizeCase {
    const char* name;
    uint32_t nodes;
    uint32_t claimedBytes;  // what the driver says it needs (0: the records)
    uint32_t pad;           // bytes answered after the records
    // Output capacity of each request in the order sent. A list with more than one entry means
    // that earlier buffers were too small.
    std::vector<uint32_t> capacities;
    // Records the adapter holds at the end, 0 when it gave up.
    size_t listed;
};

class NodeListSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(NodeListSizeTest, DoublesTheBufferUpTo2MiB) {
    const SizeCase& c = GetParam();
    sim::Fabric fabric = FabricWithNodes(c.nodes);
    fabric.devices[0].nodeListBytes = c.claimedBytes;
    fabric.devices[0].nodeListPad = c.pad;
    // The fabric is moved into the simulator, so its devices have to be altered before this.
    auto simulator = ServeFabric(std::move(fabric));

    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    EXPECT_EQ(NodeListCapacities(*simulator), c.capacities);
    ASSERT_EQ(adapter.Nodes().size(), c.listed);
    // back() on an empty vector is undefined, and the case that gives up has no last node.
    if (c.listed) {
        // FC IDs count up from 0x010000 in list order, so the last of 500 nodes has 0x0101F3. This
        // shows that the end of a long list arrived intact.
        EXPECT_EQ(adapter.Nodes().back().fcId, 0x010000 + c.listed - 1);
    }
}

constexpr uint32_t KiB = 1024;

// A record takes 40 bytes. 204 of them are 8160 bytes and fit the first 8192, while 500 are 20000
// and need the third size, 32 KiB. 52428 records are 2097120 bytes, the most that 2 MiB holds. A
// pad of 39 bytes is one short of a record and must not become a sixth node. A claim of 4 MiB
// fails at all nine sizes and leaves the list empty.
INSTANTIATE_TEST_SUITE_P(
    Sizes, NodeListSizeTest,
    testing::Values(SizeCase{"SmallListOneRequest", 3, 0, 0, {8 * KiB}, 3},
                    SizeCase{"FullFirstBuffer", 204, 0, 0, {8 * KiB}, 204},
                    SizeCase{"TwentyThousandBytes", 500, 0, 0, {8 * KiB, 16 * KiB, 32 * KiB}, 500},
                    SizeCase{"PartialRecordIgnored", 5, 0, 39, {8 * KiB}, 5},
                    SizeCase{"LargestList",
                             52428,
                             0,
                             0,
                             {8 * KiB, 16 * KiB, 32 * KiB, 64 * KiB, 128 * KiB, 256 * KiB,
                              512 * KiB, 1024 * KiB, 2048 * KiB},
                             52428},
                    SizeCase{"GivesUpBeyond2MiB",
                             3,
                             4096 * KiB,
                             0,
                             {8 * KiB, 16 * KiB, 32 * KiB, 64 * KiB, 128 * KiB, 256 * KiB,
                              512 * KiB, 1024 * KiB, 2048 * KiB},
                             0}),
    test_support::CaseName());

TEST(NodeListTest, OtherFailureEmptiesTheList) {
    sim::Fabric fabric = FabricWithNodes(3);
    auto simulator = ServeFabric(fabric);
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    ASSERT_EQ(adapter.Nodes().size(), 3u);

    // The same driver, now failing the request: a second adapter on a fresh fabric.
    fabric.devices[0].errors[driver::kGetNodeList] = 31;
    simulator = ServeFabric(fabric);
    AdapterDevice failing;
    failing.Attach(0, 1, 2);

    // One attempt and no more: the buffer is enlarged for a size shortage, not for another error.
    EXPECT_EQ(NodeListCapacities(*simulator), std::vector<uint32_t>{8 * KiB});
    EXPECT_TRUE(failing.Nodes().empty());
    EXPECT_STREQ(failing.NodePresence("220000005E005300"), "");
    EXPECT_EQ(failing.FindNodeFcId("220000005E005300"), 0u);
    // With no records there is no node to bind, so the answer is -1 and not the driver's 31.
    EXPECT_EQ(failing.BindTarget({0x22000000, 0x5E005300}, 1), -1);
}

TEST(NodeListTest, MappedBytesCarryOverARefreshInPlace) {
    sim::Fabric fabric = FabricWithNodes(4);
    // The driver reports node 3 as mapped on each reading, which is what the refresh has to leave
    // aside.
    fabric.devices[0].nodes[3].mapped = true;
    ServeFabric(std::move(fabric));
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    // The last two digits of the WWPN are the node's index, so this sets node 1 and the next line
    // clears node 3.
    adapter.SetNodeMapped("220000005E005301", true);
    adapter.SetNodeMapped("220000005E005303", false);
    adapter.RefreshNodeList();

    std::vector<int> mapped;
    for (const driver::NodeRecord& node : adapter.Nodes()) mapped.push_back(node.mapped);
    // Node 1 stays set although the driver reports it unmapped, and node 3 stays clear although
    // the driver reports it mapped.
    EXPECT_EQ(mapped, (std::vector<int>{0, 1, 0, 0}));
}

TEST(NodeListTest, MappedBytesCarryOverFromTheFirstEarlierRecord) {
    // Node 0 and node 2 share a WWPN; node 3 is mapped by the driver.
    sim::Fabric fabric = FabricWithNodes(4);
    // Gives the list a duplicate WWPN, so that matching by WWPN has two candidates.
    fabric.devices[0].nodes[2].wwpn = fabric.devices[0].nodes[0].wwpn;
    fabric.devices[0].nodes[3].mapped = true;
    ServeFabric(std::move(fabric));
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    ASSERT_EQ(adapter.Nodes()[3].mapped, 1);  // a first reading takes the driver's byte

    adapter.SetNodeMapped("220000005E005300", true);  // the first of the two
    adapter.SetNodeMapped("220000005E005303", false);
    EXPECT_EQ(adapter.Nodes()[0].mapped, 1);
    // Setting by WWPN stops at the first match, so the duplicate stays clear until the refresh.
    EXPECT_EQ(adapter.Nodes()[2].mapped, 0);

    adapter.RefreshNodeList();

    std::vector<int> mapped;
    for (const driver::NodeRecord& node : adapter.Nodes()) mapped.push_back(node.mapped);
    // Each record takes the mapped byte of the first earlier record with its WWPN.
    EXPECT_EQ(mapped, (std::vector<int>{1, 0, 1, 0}));
}

// The first and third nodes share a WWPN but differ in FC ID and presence, so the answers show
// which record was used.
TEST(NodeListTest, LookupsFindTheFirstNodeWithTheWwpn) {
    auto simulator = ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "nodes": [
        {"wwpn": "210000005E00533C", "fc_id": "0000EF"},
        {"wwpn": "210000005E00533D", "fc_id": "0000E8", "present": false},
        {"wwpn": "210000005E00533C", "fc_id": "0000E4", "present": false}]}]})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    EXPECT_EQ(adapter.FindNodeFcId("210000005E00533C"), 0xEFu);
    EXPECT_EQ(adapter.FindNodeFcId("210000005e00533c"), 0xEFu);  // case does not matter
    EXPECT_EQ(adapter.FindNodeFcId("210000005E00533D"), 0xE8u);
    // An FC ID of 0 stands for no such node, and text that is not a WWPN gives the same answer.
    EXPECT_EQ(adapter.FindNodeFcId("210000005E00533E"), 0u);
    EXPECT_EQ(adapter.FindNodeFcId("not a wwpn"), 0u);
    EXPECT_STREQ(adapter.NodePresence("210000005E00533C"), "(Present)");
    // A node that is listed but not present cannot be told from an unknown one by this text.
    EXPECT_STREQ(adapter.NodePresence("210000005E00533D"), "");
    EXPECT_STREQ(adapter.NodePresence("210000005E00533E"), "");
}

// A WWPN seen over two paths is present when either path is.
TEST(NodeListTest, PresenceHoldsOverAnyPathWithTheWwpn) {
    auto simulator = ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "nodes": [
        {"wwpn": "210000005E00533C", "fc_id": "0000E4", "present": false},
        {"wwpn": "210000005E00533C", "fc_id": "0000EF"}]}]})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    // The absent path is listed first, so a lookup that stopped at the first match would give an
    // empty text here.
    EXPECT_STREQ(adapter.NodePresence("210000005E00533C"), "(Present)");
}

struct BindCase {
    const char* name;
    uint32_t code;
    bool bind;
};

class BindTest : public testing::TestWithParam<BindCase> {};

// Binding and unbinding share the layout and the results, and differ in the request code alone.
TEST_P(BindTest, SendsTheNodesFirst24BytesWithTheScsiId) {
    auto simulator = ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "nodes": [
        {"wwpn": "210000005E005311", "wwnn": "200000005E005311", "fc_id": "0000EF",
         "mapped": true, "claimed": true}]}]})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    auto send = [&](std::string_view wwpn, int scsiId) {
        // ParseWwn's result is dereferenced unchecked, so the texts passed to this helper have to
        // be valid WWPNs.
        return GetParam().bind ? adapter.BindTarget(*driver::ParseWwn(wwpn), scsiId)
                               : adapter.UnbindTarget(*driver::ParseWwn(wwpn), scsiId);
    };

    // An unknown WWPN is turned down from the held list, before a request is made.
    EXPECT_EQ(send("210000005E005312", 5), -1);
    EXPECT_TRUE(RequestsWith(*simulator, GetParam().code).empty());

    // The SCSI id is kept in one byte: 0x105 goes out as 0x05.
    EXPECT_EQ(send("210000005E005311", 0x105), 0);
    std::vector<sim::JournalEntry> sent = RequestsWith(*simulator, GetParam().code);
    ASSERT_EQ(sent.size(), 1u);
    // Five words come first, the WWPN, the WWNN and the FC ID. With the four single bytes appended
    // below that makes 5 * 4 + 4 = 24.
    std::vector<std::byte> expected =
        driver_test::LittleEndian32({0x21000000, 0x5E005311, 0x20000000, 0x5E005311, 0xEF});
    for (int b : {0x05, 1, 1, 0}) expected.push_back(std::byte(b));  // SCSI id, mapped, claimed
    EXPECT_EQ(sent[0].input, expected);
    EXPECT_EQ(sent[0].outputCapacity, 0u);
    // The id is also written into the adapter's own record, for unbinding as well as for binding.
    EXPECT_EQ(adapter.Nodes()[0].scsiId, 0x05);
}

INSTANTIATE_TEST_SUITE_P(Requests, BindTest,
                         testing::Values(BindCase{"Bind", driver::kBindTarget, true},
                                         BindCase{"Unbind", driver::kUnbindTarget, false}),
                         test_support::CaseName());

TEST(BindTest, FailureGivesTheErrorCode) {
    auto simulator = ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2,
        "errors": {"BindTarget": 31}, "nodes": [{"wwpn": "210000005E005311"}]}]})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    // The node is known here, so the request goes out and the driver's own code comes back instead
    // of -1.
    EXPECT_EQ(adapter.BindTarget({0x21000000, 0x5E005311}, 3), 31);
}

}  // namespace
