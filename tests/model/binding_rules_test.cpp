// The nodes the binding dialog offers, read from the driver's node list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/records.h"
#include "model/adapter.h"
#include "model/binding_rules.h"
#include "model/init_globals.h"
#include "tests/support/model_fixture.h"

namespace {

// Pairs a simulated fabric with an empty adapter key, so that the nodes offered depend on the
// driver's list and not on stored bindings.
class OfferableNodesTest : public ModelTest {
  protected:
    Adapter& Attached(std::string_view fabric) {
        // The fabric is set before Attach, which needs the device with number 0, bus 1 and slot 2
        // to be there.
        UseFabric(fabric);
        Import(RegKey() + "\"Start\"=dword:00000000\n" + RegKey("\\Bus1Slot2"));
        EXPECT_EQ(InitGlobals(m_Set), 0);
        m_Adapter = std::make_unique<Adapter>(m_Set);
        EXPECT_TRUE(m_Adapter->Attach(0, 1, 2));
        return *m_Adapter;
    }

    static std::vector<std::string> Texts(const std::vector<OfferableNode>& nodes) {
        std::vector<std::string> texts;
        for (const OfferableNode& node : nodes) texts.push_back(NodeEntryText(node));
        return texts;
    }

    // Counts over the whole journal, so a caller that wants the reads of one step has to clear the
    // journal before it.
    size_t NodeListReads() const {
        size_t reads = 0;
        for (const sim::JournalEntry& entry : m_Sim->Requests())
            reads += entry.code == driver::kGetNodeList ? 1 : 0;
        return reads;
    }

    ParameterSet m_Set;
    std::unique_ptr<Adapter> m_Adapter;
};

// Out of order in the list; 5318 is listed twice, absent first, present second.
constexpr std::string_view kFabric = R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "nodes": [
    {"wwpn": "210000005E005317", "fc_id": "000007"},
    {"wwpn": "210000005E005311", "fc_id": "000001"},
    {"wwpn": "210000005E005312", "fc_id": "000002", "mapped": true},
    {"wwpn": "210000005E005313", "fc_id": "000003", "target": false},
    {"wwpn": "210000005E005314", "fc_id": "000004", "claimed": true},
    {"wwpn": "210000005E005315", "fc_id": "ABCDEF", "present": false},
    {"wwpn": "210000005E005318", "fc_id": "000008", "present": false},
    {"wwpn": "210000005E005318", "fc_id": "000009"},
    {"wwpn": "1F0000005E005319", "fc_id": "00000A"}]}]})";

TEST_F(OfferableNodesTest, UnboundPresentTargetsInTextOrder) {
    Adapter& adapter = Attached(kFabric);
    // 5311 is unmapped in the fabric text and becomes mapped here, so it must be left out just
    // like 5312, which is listed as mapped.
    adapter.Device().SetNodeMapped(driver::Wwn{0x21000000, 0x5E005311}, true);

    struct Case {
        bool allowMultiplePaths;
        std::vector<std::string> offered;
    };
    // 5313 is no target and 5315 has no present entry, so neither is offered in either case. 5318
    // appears with both of its FC IDs, since one of its two entries is present. The claimed 5314
    // is offered only when multiple paths are allowed.
    const Case cases[] = {
        {false,
         {"1F0000005E005319   00000A", "210000005E005317   000007", "210000005E005318   000008",
          "210000005E005318   000009"}},
        {true,
         {"1F0000005E005319   00000A", "210000005E005314   000004", "210000005E005317   000007",
          "210000005E005318   000008", "210000005E005318   000009"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowMultiplePaths ? "claimed offered" : "claimed skipped");
        // Drops the requests of Attach and of the previous case, so that the count below covers
        // this one call.
        m_Sim->ClearJournal();
        EXPECT_EQ(Texts(OfferableNodes(adapter, c.allowMultiplePaths)), c.offered);
        // Each offer reads the node list anew, once.
        EXPECT_EQ(NodeListReads(), 1u);
    }
}

}  // namespace
