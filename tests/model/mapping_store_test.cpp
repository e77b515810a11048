/*
 * Exercises how an Adapter loads, changes and saves its target bindings, LUN maps and poll list.
 * Configure imports .reg text, fills the globals, attaches the adapter, loads its values and
 * clears the journal of the simulated driver. A test then queues changes, adjusts the binding
 * table through Mapping() where it needs to, and calls Save. The outcome is read from up to three
 * places: the values in the registry, the requests in the journal and the traced lines. Loading
 * again in between discards what was queued.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/records.h"
#include "driver/scsi.h"
#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/init_globals.h"
#include "model/lun_map.h"
#include "platform/log/debug_message.h"
#include "tests/support/case_name.h"
#include "tests/support/model_fixture.h"

namespace {

// A WWN given as its 16 digits.
driver::Wwn WwnOf(std::string_view digits) {
    // Text that does not parse gives an empty Wwn, the same value that Bind takes to free a SCSI
    // ID.
    return driver::ParseWwn(digits).value_or(driver::Wwn{});
}

// An FC LUN given as its 16 digits.
scsi::FcLun LunOf(std::string_view digits) {
    // The first eight digits are the high word and the last eight the low word, while a
    // LunMapEntry lists the low word first: "0002000000000003" is stored as {3, 0x20000, ...}.
    return scsi::ParseFcLun(digits).value_or(scsi::FcLun{});
}

constexpr const char* kTargetA = "210000005E005301";
constexpr const char* kTargetB = "210000005E005302";

// Number 0, bus 1 and slot 2 must agree with the Attach call and the Bus1Slot2 key in Configure.
// The tests refer to the three nodes by their position here.
const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "identity": {"revision": "0x03826101", "adapter_type": 1},
    "nodes": [
        {"wwpn": "210000005E005301", "fc_id": "0000E1"},
        {"wwpn": "210000005E005302", "fc_id": "0000E2"},
        {"wwpn": "210000005E005303", "fc_id": "0000E3"}
    ]}]})";

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values) bytes.push_back(std::byte(v));
    return bytes;
}

// .reg hex text of a LUN map.
std::string HexMap(const std::vector<LunMapEntry>& entries) {
    // The "hex:" prefix makes the import store binary data.
    std::string text = "hex:";
    const std::vector<std::byte> bytes = EncodeLunMap(entries);
    for (size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        // Two digits and the terminator fit in the four bytes. The cast is needed because
        // std::byte cannot be printed through %02x directly.
        std::snprintf(byte, sizeof byte, "%02x", unsigned(bytes[i]));
        if (i) text += ',';
        text += byte;
    }
    return text;
}

class MappingStoreTest : public ModelTest {
  protected:
    void SetUp() override {
        // The override replaces the base set-up, so it has to call it itself.
        ModelTest::SetUp();
        UseFabric(kFabric);
    }

    // Both arguments are .reg value lines placed under their key lines. InitGlobals comes before
    // the adapter is built, because the adapter is constructed from m_Set. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void Configure(const std::string& adapterValues, const std::string& scsiMapValues) {
        Import(RegKey() + "\"Start\"=dword:00000000\n\n" + RegKey("\\Bus1Slot2") + adapterValues +
               "\n\n" + RegKey("\\Bus1Slot2\\ScsiMap") + scsiMapValues + "\n");
        ASSERT_EQ(InitGlobals(m_Set), 0);
        m_Adapter = std::make_unique<Adapter>(m_Set);
        ASSERT_TRUE(m_Adapter->Attach(0, 1, 2));
        m_Adapter->ReadValues();
        // Drops whatever attaching and loading sent, so that the requests seen later belong to the
        // test's own steps.
        m_Sim->ClearJournal();
    }

    // Saves with the trace on; returns the trace lines.
    std::vector<std::string> Save() {
        std::vector<std::string> lines;
        // The sink refers to the local vector, so it must be removed again before this function
        // returns. As it is set only now, lines traced while changes were queued are not included.
        logging::SetDebugSink([&](std::string_view line) { lines.emplace_back(line); });
        m_Adapter->WriteValues();
        logging::SetDebugSink(nullptr);
        return lines;
    }

    std::vector<uint32_t> RequestCodes() const {
        std::vector<uint32_t> codes;
        for (const auto& entry : m_Sim->Requests()) codes.push_back(entry.code);
        return codes;
    }

    // An absent value reads as an empty list, so a case can expect {} for a deleted map.
    std::vector<LunMapEntry> StoredMap(const std::string& wwn) {
        const auto bytes = Binary(kScsiMap, "LunMapping" + wwn);
        return bytes ? DecodeLunMap(*bytes) : std::vector<LunMapEntry>{};
    }

    ParameterSet m_Set;
    // Declared after m_Set, from which it is built, and therefore destroyed before it.
    std::unique_ptr<Adapter> m_Adapter;
};

TEST_F(MappingStoreTest, SaveWithoutChangesRewritesBindingsOnly) {
    Configure("", std::string("\"") + kTargetA + "\"=dword:00000005\n");
    Import(RegKey("\\Bus1Slot2\\ScsiMap") + "\"" + kTargetA + "\"=-\n");  // gone behind our back
    const auto lines = Save();

    // The save writes the bindings from memory, so the value deleted above comes back although
    // nothing was queued. The driver hears nothing of it.
    EXPECT_EQ(Dword(kScsiMap, kTargetA), 5u);
    EXPECT_EQ(RequestCodes(), std::vector<uint32_t>{});
    EXPECT_EQ(lines, std::vector<std::string>{"What is NeedRescan: 0\n"});
}

TEST_F(MappingStoreTest, RebindingSendsUnbindThenBindAndDropsTheLunMap) {
    Configure("", std::string("\"") + kTargetA + "\"=dword:00000005\n\"LunMapping" + kTargetA +
                      "\"=" + HexMap({{0, 0, 0, 0, 0}}) + "\n");
    // The queued changes carry both IDs, the old 5 and the new 9. The Bind calls below update the
    // table that the save writes out.
    m_Adapter->SetDeleteMapping(WwnOf(kTargetA), 5);
    m_Adapter->SetAddMapping(WwnOf(kTargetA), 9);
    m_Adapter->Mapping().Bind(5, {});
    // The same WWN as kTargetA, split into two 32-bit words.
    m_Adapter->Mapping().Bind(9, {0x21000000, 0x5E005301});
    Save();

    EXPECT_EQ(Dword(kScsiMap, kTargetA), 9u);
    EXPECT_EQ(Binary(kScsiMap, std::string("LunMapping") + kTargetA), std::nullopt);
    const auto requests = m_Sim->Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The unbinding goes first and names the old ID 5, then the binding names 9. The exact count
    // of two also shows that no rescan follows a pure rebinding.
    EXPECT_EQ(requests[0].code, driver::kUnbindTarget);
    EXPECT_EQ(requests[1].code, driver::kBindTarget);
    ASSERT_EQ(requests[1].input.size(), 24u);
    EXPECT_EQ(requests[1].input[20], std::byte{9});  // the SCSI ID byte
    EXPECT_EQ(requests[0].input[20], std::byte{5});
    EXPECT_EQ(m_Sim->FindNode(0, 0x210000005E005301)->scsiId, 9);
}

TEST_F(MappingStoreTest, BindingOfAnUnknownNodeIsStoredButNotSent) {
    Configure("", "");
    // This WWN is missing from kFabric. Bind is not called either, so the stored value comes from
    // the queued change alone.
    m_Adapter->SetAddMapping(WwnOf("210000005E0053FF"), 3);
    Save();
    EXPECT_EQ(Dword(kScsiMap, "210000005E0053FF"), 3u);
    EXPECT_EQ(RequestCodes(), std::vector<uint32_t>{});
}

TEST_F(MappingStoreTest, DeletingTheOnlyLunDeletesTheMapAndUnmapsIt) {
    Configure("", std::string("\"") + kTargetB + "\"=dword:00000002\n\"LunMapping" + kTargetB +
                      "\"=" + HexMap({{0x00000000, 0x00010000, 7, 0, 0}}) + "\n");
    // The LUN, SCSI ID 2 and NT LUN 7 match the single entry configured above.
    m_Adapter->SetDeleteLun(LunOf("0001000000000000"), 2, 7);
    const auto lines = Save();

    // When the last entry goes, the value itself is deleted; no empty map stays behind.
    EXPECT_EQ(Binary(kScsiMap, std::string("LunMapping") + kTargetB), std::nullopt);
    EXPECT_EQ(RequestCodes(), (std::vector<uint32_t>{driver::kUnmapLun, driver::kRescan}));
    // Words are sent with the low byte first, so the high word 0x00010000 becomes 00 00 01 00.
    EXPECT_EQ(m_Sim->Requests()[0].input, Bytes({0x00, 0x00, 0x01, 0x00,  // LUN high
                                                 0, 0, 0, 0,              // LUN low
                                                 2, 7, 0, 0}));           // SCSI ID, NT LUN
    EXPECT_EQ(lines.back(), "What is NeedRescan: 1\n");
}

struct LunCase {
    const char* name;
    std::vector<LunMapEntry> before;
    // Runs on the loaded adapter and queues the changes that Save then applies.
    std::function<void(Adapter&)> queue;
    std::vector<LunMapEntry> after;
    // Whether the last request of the save is a rescan.
    bool rescan;
};

class LunChangeTest : public MappingStoreTest, public ::testing::WithParamInterface<LunCase> {};

TEST_P(LunChangeTest, QueuedChangesEditTheStoredMap) {
    // Binds the target at ID 4, the ID that the cases use for their changes.
    std::string values = std::string("\"") + kTargetA + "\"=dword:00000004\n";
    // An empty `before` leaves the value out, so the case starts with no map instead of an empty
    // one.
    if (!GetParam().before.empty()) {
        values += std::string("\"LunMapping") + kTargetA + "\"=" + HexMap(GetParam().before) + "\n";
    }
    Configure("", values);
    GetParam().queue(*m_Adapter);
    Save();
    EXPECT_EQ(StoredMap(kTargetA), GetParam().after);
    const auto codes = RequestCodes();
    // The emptiness test must come first, as back() on an empty vector is undefined.
    EXPECT_EQ(!codes.empty() && codes.back() == driver::kRescan, GetParam().rescan);
}

// The LUNs 0 to 4, each with an NT LUN of the same number. The LUN number stands in the upper half
// of the high word, hence the steps of 0x10000.
const std::vector<LunMapEntry> kFive{{0, 0, 0, 0, 0},
                                     {0, 0x10000, 1, 0, 0},
                                     {0, 0x20000, 2, 0, 0},
                                     {0, 0x30000, 3, 0, 0},
                                     {0, 0x40000, 4, 0, 0}};

// Switching off replaces all five entries by a single one whose fourth field is 4, and switching
// on removes that entry together with the value. Any edit that changes the stored map ends in a
// rescan. Adding LUN 3 again with NT LUN 77 changes nothing: the entry keeps NT LUN 3 and no
// rescan is sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, LunChangeTest,
    ::testing::Values(LunCase{"SwitchOffReplacesWithMarker",
                              kFive,
                              [](Adapter& a) { a.SetEnableLunMapping(4, 0); },
                              {{0, 0, 0, 4, 0}},
                              true},
                      LunCase{"SwitchOnDeletesTheMap",
                              {{0, 0, 0, 4, 0}},
                              [](Adapter& a) { a.SetEnableLunMapping(4, 7); },
                              {},
                              true},
                      LunCase{"DeleteThenAddMovesToTheEnd",
                              kFive,
                              [](Adapter& a) {
                                  // Without this deletion the add would find the LUN present and
                                  // keep NT LUN 1. With it, the LUN leaves the second place and is
                                  // appended with NT LUN 9.
                                  a.SetDeleteLun(LunOf("0001000000000000"), 4, 1);
                                  a.SetAddLun(LunOf("0001000000000000"), 4, 9);
                              },
                              {{0, 0, 0, 0, 0},
                               {0, 0x20000, 2, 0, 0},
                               {0, 0x30000, 3, 0, 0},
                               {0, 0x40000, 4, 0, 0},
                               {0, 0x10000, 9, 0, 0}},
                              true},
                      LunCase{"AddToMissingMap",
                              {},
                              [](Adapter& a) { a.SetAddLun(LunOf("0002000000000003"), 4, 6); },
                              {{3, 0x20000, 6, 0, 0}},
                              true},
                      LunCase{"AddExistingKeepsItsNtLun", kFive,
                              [](Adapter& a) { a.SetAddLun(LunOf("0003000000000000"), 4, 77); },
                              kFive, false},
                      LunCase{"DeleteMissingLunDoesNothing", kFive,
                              [](Adapter& a) { a.SetDeleteLun(LunOf("0009000000000000"), 4, 1); },
                              kFive, false},
                      LunCase{"UnboundScsiIdIsDropped", kFive,
                              [](Adapter& a) {
                                  // No target is bound at ID 5 or 200, so neither call leaves
                                  // anything to save.
                                  a.SetAddLun(LunOf("0009000000000000"), 5, 1);
                                  a.SetEnableLunMapping(200, 0);
                              },
                              kFive, false}),
    test_support::CaseName());

TEST_F(MappingStoreTest, AddingAnExistingLunTracesThatItWasFound) {
    Configure("", std::string("\"") + kTargetA + "\"=dword:00000004\n\"LunMapping" + kTargetA +
                      "\"=" + HexMap(kFive) + "\n");
    std::vector<std::string> queued;
    logging::SetDebugSink([&](std::string_view line) { queued.emplace_back(line); });
    // The sink surrounds this call only, which keeps the line traced while queueing apart from
    // those traced by the save.
    m_Adapter->SetAddLun(LunOf("0003000000000000"), 4, 77);
    logging::SetDebugSink(nullptr);
    EXPECT_EQ(queued, std::vector<std::string>{"Adapter::SetAddLun added NT Lun: 77"});
    const auto lines = Save();
    // The trace names the requested NT LUN 77 even though the stored entry keeps 3, and the last
    // line confirms that no rescan is needed.
    EXPECT_EQ(lines, (std::vector<std::string>{"Adapter::WriteValues: about to add lun: 77",
                                               "About to make LUN: 1", "What is NeedRescan: 0\n"}));
}

TEST_F(MappingStoreTest, FullMapIsNeverGrownOrOverwritten) {
    std::vector<LunMapEntry> full(kLunMapMaxEntries);
    // The low word makes each LUN distinct. The NT LUN is cut to 8 bits and would start again at 0
    // from entry 256.
    for (size_t i = 0; i < full.size(); ++i) full[i] = {uint32_t(i), 0, uint8_t(i), 0, 0};
    std::vector<LunMapEntry> tooLong = full;
    // One entry over the limit, so this map must survive the save as it is, neither cut short nor
    // extended.
    tooLong.push_back({0xFFFF, 0, 1, 0, 0});
    Configure("", std::string("\"") + kTargetA + "\"=dword:00000004\n\"" + kTargetB +
                      "\"=dword:00000006\n\"LunMapping" + kTargetA + "\"=" + HexMap(full) +
                      "\n\"LunMapping" + kTargetB + "\"=" + HexMap(tooLong) + "\n");
    // This LUN is in neither map, so the add is refused for lack of room and not because the LUN
    // was found.
    m_Adapter->SetAddLun(LunOf("00000000FFFFFFFE"), 4, 1);
    m_Adapter->SetAddLun(LunOf("00000000FFFFFFFE"), 6, 1);
    Save();
    EXPECT_EQ(StoredMap(kTargetA), full);
    EXPECT_EQ(StoredMap(kTargetB), tooLong);
    EXPECT_EQ(RequestCodes(), std::vector<uint32_t>{});
}

// A caller reads at most what its buffer holds: a map longer than the buffer
// reads as no map, whatever the size, an empty buffer too.
TEST_F(MappingStoreTest, ReadLunMapGivesNothingForABufferTooSmall) {
    const std::vector<LunMapEntry> map = {{0, 0x00010000, 1, 0, 0}, {0, 0x00020000, 2, 1, 0}};
    // No binding is configured: ReadLunMap looks the map up by the WWN text alone.
    Configure("", std::string("\"LunMapping") + kTargetA + "\"=" + HexMap(map) + "\n");
    const std::vector<std::byte> stored = EncodeLunMap(map);
    // The sizes run from nothing to one byte short of the whole map, so a partial copy would be
    // noticed at either end.
    for (size_t capacity : {size_t{0}, size_t{1}, size_t{12}, stored.size() - 1}) {
        // The 0xEE filling shows that a refused read leaves the buffer untouched.
        std::vector<std::byte> buffer(capacity, std::byte{0xEE});
        EXPECT_EQ(m_Adapter->ReadLunMap(kTargetA, buffer), 0u) << capacity;
        EXPECT_EQ(buffer, std::vector<std::byte>(capacity, std::byte{0xEE})) << capacity;
    }
    for (size_t capacity : {stored.size(), size_t{49152}}) {
        std::vector<std::byte> buffer(capacity);
        ASSERT_EQ(m_Adapter->ReadLunMap(kTargetA, buffer), stored.size()) << capacity;
        // Only the length of the stored map is compared, because the larger buffer goes on beyond
        // it.
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), buffer.begin())) << capacity;
    }
}

TEST_F(MappingStoreTest, BindingsLoadOnlyDwordsWithinTheScsiIdRange) {
    // The first value is 200 (0xc8), the second is text and the third far too large, so all three
    // are skipped. The last two both claim ID 7, and the WWN 0000000100000002 splits into the
    // words 1 and 2.
    Configure("",
              "\"210000005E005301\"=dword:000000c8\n"
              "\"210000005E005302\"=\"3\"\n"
              "\"210000005E005303\"=dword:ffffffff\n"
              "\"aabbccdd00112233\"=dword:00000007\n"
              "\"0000000100000002\"=dword:00000007\n");
    // A later value with the same ID wins.
    EXPECT_EQ(m_Adapter->Mapping().Bindings(), (std::vector<TargetBinding>{{7, {1, 2}}}));
    // The skipped values name exactly the three nodes of the fabric, so a node marked here would
    // mean that a refused value was applied.
    for (const auto& node : m_Adapter->Device().Nodes()) EXPECT_EQ(node.mapped, 0) << node.fcId;
}

TEST_F(MappingStoreTest, LowerCaseBindingLoadsAndIsRewrittenInUpperCase) {
    Configure("", "\"210000005E005303\"=dword:00000001\n");
    // Replaces the stored value after the first load, so ReadValues has to run again to pick up
    // the lower-case name.
    Import(RegKey("\\Bus1Slot2\\ScsiMap") +
           "\"210000005E005303\"=-\n\"210000005e0053ef\"=dword:00000001\n");
    m_Adapter->ReadValues();
    EXPECT_EQ(m_Adapter->Mapping().TargetAt(1), (driver::Wwn{0x21000000, 0x5E0053EF}));
    Save();
    EXPECT_EQ(Dword(kScsiMap, "210000005E0053EF"), 1u);
    // A single name is left, so the upper-case form took the place of the lower-case one and was
    // not added beside it.
    EXPECT_EQ(ValueNames(kScsiMap).size(), 1u);
}

TEST_F(MappingStoreTest, LoadingMarksBoundNodesMapped) {
    Configure("", "\"210000005E005302\"=dword:00000001\n");
    const auto nodes = m_Adapter->Device().Nodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].mapped, 0);
    EXPECT_EQ(nodes[1].mapped, 1);
}

TEST_F(MappingStoreTest, PollListKeepsWholeEntriesAndAtMost512) {
    // Ten bytes hold two whole four-byte entries, low byte first (e1,00,00,00 is 0xE1). The two
    // bytes left over are dropped.
    Configure("\"DidPollList\"=hex:e1,00,00,00,e2,00,00,00,ff,ff\n", "");
    EXPECT_EQ(std::vector<uint32_t>(m_Adapter->Mapping().PollList().begin(),
                                    m_Adapter->Mapping().PollList().end()),
              (std::vector<uint32_t>{0xE1, 0xE2}));

    int added = 0;
    while (m_Adapter->Mapping().AddPollAddress(0xEF)) ++added;
    // Two entries were loaded, so 510 more reach the limit of 512. Repeats of one address are
    // accepted.
    EXPECT_EQ(added, 510);
    Save();
    // 512 entries of four bytes each.
    EXPECT_EQ(Binary(kAdapterKey, "DidPollList")->size(), 2048u);

    m_Adapter->Mapping().ClearPollList();
    Save();
    // Saving an empty list deletes the value.
    EXPECT_EQ(Binary(kAdapterKey, "DidPollList"), std::nullopt);
}

TEST_F(MappingStoreTest, LoadDropsQueuedChanges) {
    Configure("", "");
    m_Adapter->SetAddMapping(WwnOf(kTargetA), 1);
    m_Adapter->SetEnableLunMapping(1, 0);
    EXPECT_TRUE(m_Adapter->HasChanges());
    m_Adapter->ReadValues();
    EXPECT_FALSE(m_Adapter->HasChanges());
    Save();
    // The save after the reload stores nothing, so the queued binding is gone from the table as
    // well as from the queue.
    EXPECT_EQ(ValueNames(kScsiMap), std::vector<std::string>{});
}

// A queued LUN change belongs to the target bound when it was queued: once
// that target is unbound, another target at its SCSI ID never receives it.
TEST_F(MappingStoreTest, QueuedLunChangeFollowsItsTargetNotItsScsiId) {
    Configure("", std::string("\"") + kTargetA + "\"=dword:00000003\n");
    // Queued while kTargetA still holds ID 3, which ties the change to that target.
    m_Adapter->SetAddLun(LunOf("0001000000000000"), 3, 1);
    m_Adapter->SetDeleteMapping(WwnOf(kTargetA), 3);
    m_Adapter->SetAddMapping(WwnOf(kTargetB), 3);
    m_Adapter->Mapping().Bind(3, {0x21000000, 0x5E005302});
    Save();

    EXPECT_EQ(Dword(kScsiMap, kTargetB), 3u);
    // Neither target has a LunMapping value: the change is dropped with the binding it belonged
    // to. The request list below has no LUN request or rescan for the same reason.
    EXPECT_EQ(ValueNames(kScsiMap), std::vector<std::string>{kTargetB});
    EXPECT_EQ(RequestCodes(), (std::vector<uint32_t>{driver::kUnbindTarget, driver::kBindTarget}));
}

// A load shows the stored state: a binding queued and then dropped leaves
// its node offered again.
TEST_F(MappingStoreTest, LoadRestoresTheNodeMarksToTheStoredBindings) {
    Configure("", std::string("\"") + kTargetA + "\"=dword:00000001\n");
    // The two calls queue the reverse of the stored state, so the reload must end at {1, 0, 0} and
    // not at {0, 1, 0}.
    m_Adapter->SetAddMapping(WwnOf(kTargetB), 2);
    m_Adapter->SetDeleteMapping(WwnOf(kTargetA), 1);
    m_Adapter->ReadValues();
    std::vector<int> mapped;
    for (const auto& node : m_Adapter->Device().Nodes()) mapped.push_back(node.mapped);
    EXPECT_EQ(mapped, (std::vector<int>{1, 0, 0}));
}

TEST_F(MappingStoreTest, AdapterWithoutDeviceStillSavesTheRegistry) {
    // Replaces the fabric from SetUp before Configure attaches the adapter, which must still
    // succeed without a device.
    UseFabric(R"({"devices": []})");
    Configure("", std::string("\"") + kTargetA + "\"=dword:00000004\n\"LunMapping" + kTargetA +
                      "\"=" + HexMap(kFive) + "\n");
    m_Adapter->SetDeleteLun(LunOf("0000000000000000"), 4, 0);
    Save();
    // LUN 0 is gone from the five entries, though there was no device to send a request to.
    EXPECT_EQ(StoredMap(kTargetA).size(), 4u);
}

}  // namespace
