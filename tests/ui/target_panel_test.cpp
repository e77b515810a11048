// The target mapping panel and its two selection dialogs, driven as a user
// would, with what "&Apply" then stores in the registry and sends the driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/records.h"
#include "model/init_globals.h"
#include "model/lun_map.h"
#include "model/mapping_texts.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/user.h"
#include "resources/resource.h"
#include "tests/support/window_fixture.h"
#include "ui/config_dialog.h"

namespace {

using dlg::User::Click;
using dlg::User::Focus;
using dlg::User::KeyPress;
using dlg::User::Select;
using dlg::User::Type;
using ::testing::ElementsAre;
using Texts = std::vector<std::string>;

// Port names in the documentation block 00-00-5E-00-53.
constexpr const char* kOffered = "210000005E005301";   // present target, unbound
// Bindings at 1 and 5 leave a gap, so the lowest free ID (2) differs from both the first ID and
// the one after the highest.
constexpr const char* kBound = "210000005E005302";     // present target bound at 1, LUN map
constexpr const char* kAbsent = "210000005E005303";    // target, not present
constexpr const char* kClaimed = "210000005E005304";   // present target, claimed
constexpr const char* kNoTarget = "210000005E005305";  // present, not a target
constexpr const char* kOffered2 = "210000005E005306";  // present target, unbound
constexpr const char* kGone = "210000005E005307";      // bound at 0, not in the node list
constexpr const char* kBound5 = "210000005E005308";    // present target bound at 5

// One device, the adapter at bus 1, slot 2. The port name ending in 06 comes first on purpose: a
// node list that is shown sorted cannot be mistaken for one in driver order. kGone is left out, so
// its binding has no node behind it.
const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "identity": {"revision": "0x03826101", "adapter_type": 1,
                 "port_wwn": "100000005E005300", "node_wwn": "200000005E005300"},
    "nodes": [
        {"wwpn": "210000005E005306", "fc_id": "0000E6"},
        {"wwpn": "210000005E005301", "fc_id": "0000E1"},
        {"wwpn": "210000005E005302", "fc_id": "0000E2"},
        {"wwpn": "210000005E005303", "fc_id": "0000E3", "present": false},
        {"wwpn": "210000005E005304", "fc_id": "0000E4", "claimed": true},
        {"wwpn": "210000005E005305", "fc_id": "0000E5", "target": false},
        {"wwpn": "210000005E005308", "fc_id": "0000E8"}
    ]}]})";

// Builds the expected line with the same TargetEntryText the model offers, so the tests pin the
// WWN, ID and presence of an entry and not its spacing.
std::string Entry(const char* wwn, int id, bool present) {
    return TargetEntryText(wwn, id, present ? "(Present)" : "");
}

std::string Node(const char* wwn, const char* fcId) {
    return std::string(wwn) + "   " + fcId;
}

// Records what "Lun Map" asks the Lun Mapping dialog for, then shows it.
class WatchedWindow : public ConfigDialog {
  public:
    using ConfigDialog::ConfigDialog;
    // One request for each opening, in click order. A test that expects no dialog checks that this
    // stays empty.
    std::vector<LunMapRequest> lunMaps;

  protected:
    // The request is recorded before the base class runs the dialog, so it is kept however the
    // user leaves that dialog.
    void OpenLunMapping(Adapter& record, const LunMapRequest& request) override {
        lunMaps.push_back(request);
        ConfigDialog::OpenLunMapping(record, request);
    }
};

class TargetPanelTest : public WindowTest {
  protected:
    // gtest runs this before the test body, so the fabric is in place when Configure calls
    // InitGlobals.
    void SetUp() override {
        WindowTest::SetUp();
        UseFabric(kFabric);
    }

    // Adapter Bus1Slot2 with bindings 0, 1 and 5, a LUN map for the one at 1,
    // and the poll list `polls` (.reg hex text, empty: none).
    void Configure(const std::string& service = "", const std::string& polls = "") {
        // `service` is pasted among the values of the service key and must therefore be whole .reg
        // lines that end in a newline. An empty `polls` writes no DidPollList value at all, which
        // is different from an empty one.
        std::string adapter = RegKey("\\Bus1Slot2");
        if (!polls.empty()) adapter += "\"DidPollList\"=" + polls + "\n";
        // The bindings go under ScsiMap as port name = SCSI ID, and the LUN map sits beside them
        // under "LunMapping" plus the port name. MapLuns=1 makes the LUN mapping box start ticked.
        // Bus1Slot3 gets a bare key, which gives the adapter list a second entry to switch to and
        // back from.
        Import(RegKey() + "\"Start\"=dword:00000000\n\"MapLuns\"=dword:00000001\n" + service +
               "\n\n" + adapter + "\n" + RegKey("\\Bus1Slot2\\ScsiMap") + "\"" + kGone +
               "\"=dword:00000000\n\"" + kBound + "\"=dword:00000001\n\"" + kBound5 +
               "\"=dword:00000005\n\"LunMapping" + kBound +
               "\"=hex:00,00,00,00,00,00,00,00,03,00,00,00\n\n" + RegKey("\\Bus1Slot3"));
        ASSERT_EQ(InitGlobals(m_Set), 0);
    }

    // What a dialog opened from the main window does, in the order they open.
    void Then(int templateId, dlg::ScriptedBackend::DialogScript act) {
        // Only stored here: the main window's own script has to be queued first, and Run does
        // that. The arguments are captured by value because the lambda runs after this call has
        // returned.
        m_Then.push_back([this, templateId, act] { m_Script.OnDialog(templateId, act); });
    }
    // A message box with this text, answered OK.
    void ThenBox(std::string text) {
        // Goes into the same queue as Then, so boxes and dialogs are answered in the order a test
        // names them.
        m_Then.push_back([this, text] { m_Script.OnMessageBox(text, dlg::IDOK); });
    }

    // Runs the main window; `act` plays the user and leaves it.
    void Run(std::function<void(WatchedWindow&)> act) {
        // Each call builds a new window on m_Set and queues the IDD_CONFIG script ahead of
        // everything in m_Then. The cast holds because the dialog run under that template is
        // `window` itself. `act` runs inside DoModal and has to end the window. m_Then is not
        // emptied, so a second Run in one test would queue the same answers again.
        WatchedWindow window(m_Set);
        m_Script.OnDialog(IDD_CONFIG, [&](dlg::Dialog& d) { act(static_cast<WatchedWindow&>(d)); });
        for (const auto& then : m_Then) then();
        window.DoModal();
        m_Sim->ClearJournal();
    }

    // Apply, then what the driver received during it.
    std::vector<sim::JournalEntry> Apply(ConfigDialog& w) {
        // Clearing first drops what loading and selecting sent, so the returned requests come from
        // this Apply alone.
        m_Sim->ClearJournal();
        EXPECT_TRUE(Click(w, IDC_APPLY));
        return m_Sim->Requests();
    }

    // Several tests leave this way with changes still pending and queue no answer for a question,
    // so Escape is expected to close without asking.
    static void Leave(ConfigDialog& w) { KeyPress(w, 0, dlg::VK_ESCAPE); }

    // Reads the entries by index, so comparing the result checks the order as well as the content.
    static Texts Items(const dlg::Dialog& d, int id) {
        Texts items;
        const auto* list = d.Item<dlg::ListBox>(id);
        for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetText(i));
        return items;
    }
    static bool Enabled(const dlg::Dialog& d, int id) {
        return d.GetDlgItem(id)->IsWindowEnabled();
    }
    static bool Checked(const dlg::Dialog& d, int id) {
        return d.IsDlgButtonChecked(id) == dlg::BST_CHECKED;
    }

    // A bind or unbind request: the WWPN and SCSI ID of the node record sent.
    static std::pair<std::string, int> NodeSent(const sim::JournalEntry& entry) {
        // The record starts with the port name as two little-endian words, high word first. For
        // kBound the bytes 00 00 00 21 02 53 00 5E give 0x21000000 and 0x5E005302, which format as
        // 210000005E005302. Widening each byte to uint32_t before the shift keeps a top byte of
        // 0x80 or more out of the sign bit of an int.
        const auto* b = entry.input.data();
        auto le32 = [&](int at) {
            return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24;
        };
        // The SCSI ID is the single byte at offset 20 of the record.
        return {driver::FormatWwn(le32(0), le32(4)), int(b[20])};
    }

    // Filled by Configure and handed to every window that Run builds, so Configure has to come
    // before Run.
    ParameterSet m_Set;
    std::vector<std::function<void()>> m_Then;  // queues the answers after the main window's
};

// What the target list shows right after loading. The port names end in 07, 02 and 08, so the list
// is clearly not sorted by WWN. Positions 0, 1 and 2 hold IDs 0, 1 and 5, and the tests below
// select by these positions.
const Texts kLoadedTargets{Entry(kGone, 0, false), Entry(kBound, 1, true), Entry(kBound5, 5, true)};

// Poll list.

struct AddressCase {
    const char* name;
    // Typed and added one after the other in the same window.
    std::vector<const char*> typed;
    Texts list;
    int refused;  // boxes "Address must be up to 6 hex digits"
};
// gtest finds this by argument-dependent lookup and prints the case name in a failure instead of
// the raw bytes of the struct. It has to stay in the namespace of the type.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class AddAddressTest : public TargetPanelTest, public ::testing::WithParamInterface<AddressCase> {};

// Every refusal needs its message box queued beforehand, hence the loop before Run. The add button
// is enabled for malformed text too, because the text is judged at the click and not while it is
// typed.
TEST_P(AddAddressTest, AddsInTextOrderOrRefuses) {
    Configure();
    for (int i = 0; i < GetParam().refused; ++i) ThenBox(kAddressFormat);
    Run([](WatchedWindow& w) {
        for (const char* text : GetParam().typed) {
            Type(w, IDC_POLL_ADDRESS, text);
            EXPECT_TRUE(Enabled(w, IDC_ADD_ADDRESS));
            EXPECT_TRUE(Click(w, IDC_ADD_ADDRESS));
        }
        EXPECT_EQ(Items(w, IDC_POLL_LIST), GetParam().list);
        EXPECT_EQ(w.m_Modified, 1);  // typing alone marks the settings changed
        Leave(w);
    });
}

// Entries are padded to six digits before they are ordered: typed as "10" then "F", the list reads
// 00000F, 000010, whereas the bare texts would sort the other way round. "a{" probes the edge of
// the letter check, as '{' is the character directly after 'z' in ASCII.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddAddressTest,
    ::testing::Values(AddressCase{"LowerCaseIsUpperCased", {"ab12"}, {"00AB12"}, 0},
                      AddressCase{"SortedByText", {"10", "F"}, {"00000F", "000010"}, 0},
                      AddressCase{"DuplicatesKept", {"10", "10"}, {"000010", "000010"}, 0},
                      AddressCase{"SevenDigits", {"1234567"}, {}, 1},
                      AddressCase{"Blank", {"12 34"}, {}, 1}, AddressCase{"NotHex", {"XYZ"}, {}, 1},
                      AddressCase{"PastZ", {"a{"}, {}, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(TargetPanelTest, AddAddressEmptiesTheEditAndApplyStoresTheListInListOrder) {
    Configure();
    Run([&](WatchedWindow& w) {
        // Added as e8, then 1, so the list order (000001, 0000E8) is the reverse of the typing
        // order and the stored bytes show which of the two was used.
        for (const char* text : {"e8", "1"}) {
            Type(w, IDC_POLL_ADDRESS, text);
            Click(w, IDC_ADD_ADDRESS);
            // An accepted address empties the edit, and the empty edit in turn disables the add
            // button.
            EXPECT_EQ(w.GetDlgItemText(IDC_POLL_ADDRESS), "");
            EXPECT_FALSE(Enabled(w, IDC_ADD_ADDRESS));
        }
        EXPECT_TRUE(w.SettingsChanged());
        EXPECT_THAT(Apply(w), ::testing::IsEmpty());  // the poll list is not sent to the driver
        EXPECT_FALSE(w.SettingsChanged());
        Leave(w);
    });
    // Four bytes an address, lowest byte first: 000001 is stored as 01 00 00 00 and 0000E8 as E8
    // 00 00 00.
    EXPECT_EQ(Binary(kAdapterKey, "DidPollList"),
              (std::vector<std::byte>{std::byte{1}, {}, {}, {}, std::byte{0xE8}, {}, {}, {}}));
}

// The click on the button takes the focus from the list, so the deletion has to work from a
// remembered index, and that index must serve only once.
TEST_F(TargetPanelTest, DeleteAddressRemovesTheSelectedEntryOnceAndApplyStoresTheRest) {
    Configure("", "hex:01,00,00,00,02,00,00,00,03,00,00,00");
    Run([&](WatchedWindow& w) {
        EXPECT_FALSE(Enabled(w, IDC_DELETE_ADDRESS));
        Select(w, IDC_POLL_LIST, 1);
        EXPECT_TRUE(Enabled(w, IDC_DELETE_ADDRESS));
        Click(w, IDC_DELETE_ADDRESS);  // the list gave up its selection when the focus left
        EXPECT_EQ(Items(w, IDC_POLL_LIST), (Texts{"000001", "000003"}));
        // The button stays enabled although nothing is selected any more. 000003 has moved up to
        // index 1, so a second click that reused the old index would delete it by mistake.
        EXPECT_TRUE(Enabled(w, IDC_DELETE_ADDRESS));
        Click(w, IDC_DELETE_ADDRESS);
        EXPECT_EQ(Items(w, IDC_POLL_LIST), (Texts{"000001", "000003"}));
        Apply(w);
        Leave(w);
    });
    EXPECT_EQ(Binary(kAdapterKey, "DidPollList"),
              (std::vector<std::byte>{std::byte{1}, {}, {}, {}, std::byte{3}, {}, {}, {}}));
}

TEST_F(TargetPanelTest, DeletingEveryAddressDeletesTheStoredList) {
    Configure("", "hex:01,00,00,00");
    Run([&](WatchedWindow& w) {
        Select(w, IDC_POLL_LIST, 0);
        Click(w, IDC_DELETE_ADDRESS);
        Apply(w);
        Leave(w);
    });
    // nullopt means the value is gone from the key, not that it is stored with no bytes.
    EXPECT_EQ(Binary(kAdapterKey, "DidPollList"), std::nullopt);
}

// The same address repeated is enough to fill the list, since duplicates are kept. The new address
// is well formed, so the box can only be about the room left.
TEST_F(TargetPanelTest, TheFiveHundredThirteenthAddressIsRefusedAsAFullList) {
    std::string full = "hex:";
    for (int i = 0; i < kMaxPollEntries; ++i) full += std::string(i ? "," : "") + "ef,00,00,00";
    Configure("", full);
    ThenBox(kPollListFull);
    Run([&](WatchedWindow& w) {
        ASSERT_EQ(Items(w, IDC_POLL_LIST).size(), size_t(kMaxPollEntries));
        Type(w, IDC_POLL_ADDRESS, "1");
        Click(w, IDC_ADD_ADDRESS);
        EXPECT_EQ(Items(w, IDC_POLL_LIST).size(), size_t(kMaxPollEntries));
        // Unlike an accepted address, a refused one stays in the edit, so the user can delete an
        // entry and try again without retyping.
        EXPECT_EQ(w.GetDlgItemText(IDC_POLL_ADDRESS), "1");
        Apply(w);
        Leave(w);
    });
    EXPECT_EQ(Binary(kAdapterKey, "DidPollList")->size(), size_t(kMaxPollEntries) * 4);
}

// Target list: Add Mapping.

TEST_F(TargetPanelTest, AddMappingBindsTheChosenNodeToTheLowestFreeIdAsTheLastEntry) {
    // The two dialogs are queued in the order they open: first the node, then the ID. Position 1
    // of the sorted node list is kOffered2, although the fabric names that node first.
    Configure();
    Then(IDD_SELECT_WWN, [](dlg::Dialog& d) {
        // No node is selected at the start, so OK stays disabled until one is.
        EXPECT_FALSE(Enabled(d, dlg::IDOK));
        EXPECT_TRUE(Select(d, IDC_NODE_LIST, 1));
        EXPECT_TRUE(Enabled(d, dlg::IDOK));
        Click(d, dlg::IDOK);
    });
    Then(IDD_SELECT_SCSI_ID, [](dlg::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_BIND_WWN), kOffered2);
        const auto* ids = d.Item<dlg::ListBox>(IDC_SCSI_ID_LIST);
        // ID 0 counts as taken although its target is absent, and 1 is bound, so the preselected
        // ID is 2. The text is padded to three places, hence the two blanks.
        EXPECT_EQ(ids->GetText(ids->GetCurSel()), "  2");
        Click(d, dlg::IDOK);
    });
    Run([&](WatchedWindow& w) {
        Click(w, IDC_ADD_MAPPING);
        Texts expected = kLoadedTargets;
        // The new entry with ID 2 goes after the one with ID 5: the list is appended to and not
        // kept in ID order.
        expected.push_back(Entry(kOffered2, 2, true));
        EXPECT_EQ(Items(w, IDC_TARGET_LIST), expected);
        const auto sent = Apply(w);
        // Exactly one request: the bindings that were already stored are not sent again.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, driver::kBindTarget);
        EXPECT_EQ(NodeSent(sent[0]), std::make_pair(std::string(kOffered2), 2));
        Leave(w);
    });
    EXPECT_EQ(Dword(kScsiMap, kOffered2), 2u);
    EXPECT_EQ(Dword(kScsiMap, kBound), 1u);
}

struct OfferCase {
    const char* name;
    // Whether the multiple paths box is clicked on before the node list is opened.
    bool multiplePaths;
    Texts offered;
};
void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.name;
}

class OfferedNodesTest : public TargetPanelTest, public ::testing::WithParamInterface<OfferCase> {};

// Both cases cancel the node dialog, so the test also shows that merely looking at the offer
// queues no change on the adapter.
TEST_P(OfferedNodesTest, OnlyPresentUnmappedTargetsSortedByWwn) {
    Configure();
    Then(IDD_SELECT_WWN, [](dlg::Dialog& d) {
        EXPECT_EQ(Items(d, IDC_NODE_LIST), GetParam().offered);
        EXPECT_EQ(d.Item<dlg::ListBox>(IDC_NODE_LIST)->GetCurSel(), dlg::LB_ERR);
        Click(d, dlg::IDCANCEL);
    });
    Run([&](WatchedWindow& w) {
        if (GetParam().multiplePaths) Click(w, IDC_MULTIPLE_PATHS);
        Click(w, IDC_ADD_MAPPING);
        EXPECT_EQ(Items(w, IDC_TARGET_LIST), kLoadedTargets);
        EXPECT_FALSE(w.m_Adapters[0]->HasChanges());
        Leave(w);
    });
}

// kBound and kBound5 are left out as bound, kAbsent as not present and kNoTarget as no target.
// kClaimed passes all of these tests and is held back only by its claim, which the multiple paths
// box lifts.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfferedNodesTest,
    ::testing::Values(
        OfferCase{"SinglePath", false, {Node(kOffered, "0000E1"), Node(kOffered2, "0000E6")}},
        OfferCase{"MultiplePathsOffersClaimed",
                  true,
                  {Node(kOffered, "0000E1"), Node(kClaimed, "0000E4"), Node(kOffered2, "0000E6")}}),
    [](const auto& info) { return info.param.name; });

// The node is offered again as soon as its entry leaves the list, before anything is applied. The
// Add Mapping dialog is opened here only to see that, and is cancelled, so Apply has a single
// change to send.
TEST_F(TargetPanelTest, DeleteMappingOffersTheNodeAgainAndApplyUnbindsIt) {
    Configure();
    Then(IDD_SELECT_WWN, [](dlg::Dialog& d) {
        EXPECT_EQ(Items(d, IDC_NODE_LIST), (Texts{Node(kOffered, "0000E1"), Node(kBound, "0000E2"),
                                                  Node(kOffered2, "0000E6")}));
        Click(d, dlg::IDCANCEL);
    });
    Run([&](WatchedWindow& w) {
        EXPECT_FALSE(Enabled(w, IDC_DELETE_MAPPING));
        Select(w, IDC_TARGET_LIST, 1);
        EXPECT_TRUE(Enabled(w, IDC_DELETE_MAPPING));
        Click(w, IDC_DELETE_MAPPING);
        EXPECT_EQ(Items(w, IDC_TARGET_LIST), (Texts{kLoadedTargets[0], kLoadedTargets[2]}));
        // kBound5 has moved up to index 1. Without a selection the click must leave it alone.
        Click(w, IDC_DELETE_MAPPING);  // no entry selected since
        EXPECT_EQ(Items(w, IDC_TARGET_LIST).size(), 2u);
        Click(w, IDC_ADD_MAPPING);
        const auto sent = Apply(w);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, driver::kUnbindTarget);
        EXPECT_EQ(NodeSent(sent[0]), std::make_pair(std::string(kBound), 1));
        Leave(w);
    });
    EXPECT_EQ(Dword(kScsiMap, kBound), std::nullopt);
    // Unbinding removes both values of the target, the ID and the LUN map; a map left behind would
    // belong to no binding.
    EXPECT_EQ(Binary(kScsiMap, std::string("LunMapping") + kBound), std::nullopt);
    EXPECT_EQ(Dword(kScsiMap, kBound5), 5u);
}

struct CancelCase {
    const char* name;
    int button;  // IDC_ADD_MAPPING or IDC_MODIFY_MAPPING
    // The dialogs the button opens, in order; the last one is the one that is cancelled.
    std::vector<std::pair<int, dlg::ScriptedBackend::DialogScript>> dialogs;
};
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class CancelSelectionTest : public TargetPanelTest,
                            public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelSelectionTest, ChangesNothing) {
    Configure();
    for (const auto& [id, act] : GetParam().dialogs) Then(id, act);
    Run([&](WatchedWindow& w) {
        // The Modify cases need this selection, because their button is disabled without one.
        // Position 1 is kBound.
        Select(w, IDC_TARGET_LIST, 1);
        Click(w, GetParam().button);
        EXPECT_EQ(Items(w, IDC_TARGET_LIST), kLoadedTargets);
        // Modify amounts to a removal and an addition, so this also shows that the removal is not
        // queued before the ID dialog is confirmed.
        EXPECT_FALSE(w.SettingsChanged());
        Leave(w);
    });
}

const auto kCancel = [](dlg::Dialog& d) { Click(d, dlg::IDCANCEL); };
// With the bindings of Configure and multiple paths off, the first node offered is kOffered.
const auto kPickFirstNode = [](dlg::Dialog& d) {
    Select(d, IDC_NODE_LIST, 0);
    Click(d, dlg::IDOK);
};

// Covers each point at which the user can back out: at the node, at the ID after a node was
// picked, and at the ID of Modify by button and by close box.
INSTANTIATE_TEST_SUITE_P(
    Cases, CancelSelectionTest,
    ::testing::Values(CancelCase{"NodeSelection", IDC_ADD_MAPPING, {{IDD_SELECT_WWN, kCancel}}},
                      CancelCase{"IdAfterNode",
                                 IDC_ADD_MAPPING,
                                 {{IDD_SELECT_WWN, kPickFirstNode}, {IDD_SELECT_SCSI_ID, kCancel}}},
                      CancelCase{"IdOfModify", IDC_MODIFY_MAPPING, {{IDD_SELECT_SCSI_ID, kCancel}}},
                      CancelCase{
                          "CloseBoxOfModify",
                          IDC_MODIFY_MAPPING,
                          {{IDD_SELECT_SCSI_ID, [](dlg::Dialog& d) { dlg::User::CloseBox(d); }}}}),
    [](const auto& info) { return info.param.name; });

// IDs 0, 1 and 5 are bound, so positions 0 to 2 hold 2, 3 and 4, and from position 3 on the ID is
// the position plus 3. Position 97 is therefore ID 100. A three-digit ID shows that the chosen
// entry is turned back into its number correctly.
TEST_F(TargetPanelTest, ScsiIdSelectionStartsOnTheLowestFreeIdInNumberOrder) {
    Configure();
    Then(IDD_SELECT_WWN, kPickFirstNode);
    Then(IDD_SELECT_SCSI_ID, [](dlg::Dialog& d) {
        Texts expected;
        for (int id = 2; id < kMaxScsiIds; ++id) {
            if (id != 5) expected.push_back(ScsiIdEntryText(id));
        }
        EXPECT_EQ(Items(d, IDC_SCSI_ID_LIST), expected);
        EXPECT_EQ(d.Item<dlg::ListBox>(IDC_SCSI_ID_LIST)->GetCurSel(), 0);
        Select(d, IDC_SCSI_ID_LIST, 97);  // "100"
        Click(d, dlg::IDOK);
    });
    Run([&](WatchedWindow& w) {
        Click(w, IDC_ADD_MAPPING);
        EXPECT_EQ(Items(w, IDC_TARGET_LIST).back(), Entry(kOffered, 100, true));
        Apply(w);
        Leave(w);
    });
    EXPECT_EQ(Dword(kScsiMap, kOffered), 100u);
}

// The ID dialog opens with an empty list, and OK there has to end without an entry or a queued
// change.
TEST_F(TargetPanelTest, WithEveryIdBoundNothingIsOfferedAndNothingAdded) {
    Configure();
    Then(IDD_SELECT_WWN, kPickFirstNode);
    Then(IDD_SELECT_SCSI_ID, [](dlg::Dialog& d) {
        EXPECT_EQ(Items(d, IDC_SCSI_ID_LIST), Texts{});
        Click(d, dlg::IDOK);
    });
    Run([&](WatchedWindow& w) {
        // The free IDs are worked out from the entries of the list box, so adding texts there is
        // enough to use them up. These bypass the adapter, which is why HasChanges must still be
        // false at the end. They all carry kGone, so the offered nodes stay unmapped and the first
        // dialog still has one to pick.
        auto* targets = w.Item<dlg::ListBox>(IDC_TARGET_LIST);
        for (int id = 0; id < kMaxScsiIds; ++id) {
            if (id != 0 && id != 1 && id != 5) targets->AddString(Entry(kGone, id, false));
        }
        Click(w, IDC_ADD_MAPPING);
        EXPECT_EQ(targets->GetCount(), kMaxScsiIds);
        EXPECT_FALSE(w.m_Adapters[0]->HasChanges());
        Leave(w);
    });
}

// Target list: Modify.

struct ModifyMappingCase {
    const char* name;
    // The target's own ID is offered as well, so the positions 0 to 4 stand for 1, 2, 3, 4 and 6.
    int chosen;  // the position of the ID chosen among those offered
    int newId;
};
void PrintTo(const ModifyMappingCase& c, std::ostream* os) {
    *os << c.name;
}

class ModifyMappingTest : public TargetPanelTest,
                          public ::testing::WithParamInterface<ModifyMappingCase> {};

// The entry is taken out and appended again with its new ID. The queue, and then the driver, must
// see the removal first, so that the target is unbound from 1 before it is bound anew.
TEST_P(ModifyMappingTest, QueuesRemovalThenAdditionAndLeavesTheTargetWithoutLunMap) {
    Configure();
    Then(IDD_SELECT_SCSI_ID, [](dlg::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_BIND_WWN), kBound);
        const Texts ids = Items(d, IDC_SCSI_ID_LIST);
        // There are 128 IDs; the two held by the other targets are left out, and the target's own
        // stays in.
        EXPECT_EQ(ids.size(), 126u);  // all but 0 and 5
        EXPECT_EQ(ids[0], "  1");
        EXPECT_EQ(ids[1], "  2");
        EXPECT_EQ(ids[3], "  4");
        EXPECT_EQ(ids[4], "  6");
        Select(d, IDC_SCSI_ID_LIST, GetParam().chosen);
        Click(d, dlg::IDOK);
    });
    Run([&](WatchedWindow& w) {
        Select(w, IDC_TARGET_LIST, 1);
        EXPECT_TRUE(Enabled(w, IDC_MODIFY_MAPPING));
        Click(w, IDC_MODIFY_MAPPING);
        EXPECT_EQ(Items(w, IDC_TARGET_LIST), (Texts{kLoadedTargets[0], kLoadedTargets[2],
                                                    Entry(kBound, GetParam().newId, true)}));
        const auto& changes = w.m_Adapters[0]->Changes();
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].kind, ChangeKind::kDeleteBinding);
        EXPECT_EQ(changes[0].scsiId, 1);
        EXPECT_EQ(changes[1].kind, ChangeKind::kAddBinding);
        EXPECT_EQ(changes[1].scsiId, GetParam().newId);
        const auto sent = Apply(w);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].code, driver::kUnbindTarget);
        EXPECT_EQ(NodeSent(sent[0]), std::make_pair(std::string(kBound), 1));
        EXPECT_EQ(sent[1].code, driver::kBindTarget);
        EXPECT_EQ(NodeSent(sent[1]), std::make_pair(std::string(kBound), GetParam().newId));
        Leave(w);
    });
    EXPECT_EQ(Dword(kScsiMap, kBound), uint32_t(GetParam().newId));
    // The removal deletes the LUN map with the old binding and the addition writes none, so the
    // map is lost even when the ID stays 1.
    EXPECT_EQ(Binary(kScsiMap, std::string("LunMapping") + kBound), std::nullopt);
    EXPECT_EQ(Dword(kScsiMap, kGone), 0u);
    EXPECT_EQ(Dword(kScsiMap, kBound5), 5u);
}

// Position 2 is ID 3 and position 0 is ID 1. Choosing the old ID again is no shortcut: it still
// queues and sends both changes.
INSTANTIATE_TEST_SUITE_P(Cases, ModifyMappingTest,
                         ::testing::Values(ModifyMappingCase{"ToThree", 2, 3},
                                           ModifyMappingCase{"ToTheSameId", 0, 1}),
                         [](const auto& info) { return info.param.name; });

// Modify remembers a position and not a target. The list goes from IDs 0, 1, 5 to 0, 5, 1 after
// the first change, so the second click at index 1 meets kBound5 and turns it into ID 2, giving 0,
// 1, 2.
TEST_F(TargetPanelTest, ModifyWorksOnTheRememberedIndexAndNothingWhenItIsGone) {
    Configure();
    Then(IDD_SELECT_SCSI_ID, [](dlg::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_BIND_WWN), kBound);
        Click(d, dlg::IDOK);  // the lowest offered: its own ID, 1
    });
    Then(IDD_SELECT_SCSI_ID, [](dlg::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_BIND_WWN), kBound5);
        Click(d, dlg::IDOK);  // 2: 0 and 1 are taken, its own 5 is offered
    });
    Run([&](WatchedWindow& w) {
        Select(w, IDC_TARGET_LIST, 1);
        Click(w, IDC_MODIFY_MAPPING);
        EXPECT_EQ(Items(w, IDC_TARGET_LIST),
                  (Texts{kLoadedTargets[0], kLoadedTargets[2], Entry(kBound, 1, true)}));
        Click(w, IDC_MODIFY_MAPPING);  // index 1 again: now the entry of ID 5
        EXPECT_EQ(Items(w, IDC_TARGET_LIST),
                  (Texts{kLoadedTargets[0], Entry(kBound, 1, true), Entry(kBound5, 2, true)}));
        Select(w, IDC_TARGET_LIST, 2);
        Click(w, IDC_DELETE_MAPPING);
        // The list has two entries left, so the remembered index 2 points past its end. No dialog
        // is queued for this click, and the saved index itself is not reset.
        Click(w, IDC_MODIFY_MAPPING);  // index 2 is gone: no dialog, no change
        EXPECT_EQ(Items(w, IDC_TARGET_LIST).size(), 2u);
        EXPECT_EQ(w.m_Panel.m_MapSelSaved, 2);
        Leave(w);
    });
}

// Lun Map and the check boxes.

TEST_F(TargetPanelTest, LunMapOpensTheRememberedTargetAlsoAfterTheFocusMovedToThePollList) {
    // The poll list gets an entry so that the focus has a filled list to move to. Both LUN dialogs
    // are cancelled, since only the requests recorded by WatchedWindow matter.
    Configure("\"UseReportLuns\"=dword:00000001\n", "hex:01,00,00,00");
    Then(IDD_LUN_MAPPING, kCancel);
    Then(IDD_LUN_MAPPING, kCancel);
    Run([&](WatchedWindow& w) {
        EXPECT_FALSE(Enabled(w, IDC_LUN_MAP));
        Select(w, IDC_TARGET_LIST, 1);
        EXPECT_TRUE(Enabled(w, IDC_LUN_MAP));
        // Leaving the target list disables the two buttons that change a mapping, but Lun Map
        // stays usable and goes by the remembered entry.
        Focus(w, IDC_POLL_LIST);
        EXPECT_FALSE(Enabled(w, IDC_MODIFY_MAPPING));
        EXPECT_FALSE(Enabled(w, IDC_DELETE_MAPPING));
        EXPECT_TRUE(Enabled(w, IDC_LUN_MAP));
        Click(w, IDC_LUN_MAP);
        Select(w, IDC_TARGET_LIST, 0);
        Click(w, IDC_LUN_MAP);
        ASSERT_EQ(w.lunMaps.size(), 2u);
        EXPECT_EQ(w.lunMaps[0].scsiId, 1);
        EXPECT_EQ(w.lunMaps[0].wwn, kBound);
        EXPECT_EQ(w.lunMaps[0].fcId, 0xE2u);
        EXPECT_TRUE(w.lunMaps[0].useReportLuns);
        EXPECT_TRUE(w.lunMaps[0].showDisableButton);
        EXPECT_EQ(w.lunMaps[1].wwn, kGone);
        EXPECT_EQ(w.lunMaps[1].fcId, 0u);  // not in the node list
        Leave(w);
    });
}

// Index 7 lies beyond the three loaded entries. The button is disabled without a selection, so the
// test enables it by hand to get the click through to the handler.
TEST_F(TargetPanelTest, LunMapWithoutARememberedEntryShowsNothing) {
    Configure();
    Run([&](WatchedWindow& w) {
        w.m_Panel.m_MapSelSaved = 7;
        w.GetDlgItem(IDC_LUN_MAP)->EnableWindow(true);
        Click(w, IDC_LUN_MAP);
        EXPECT_TRUE(w.lunMaps.empty());
        Leave(w);
    });
}

TEST_F(TargetPanelTest, LunMappingCheckBoxSequence) {
    Configure();
    Run([&](WatchedWindow& w) {
        // Set directly, so that the first click can be seen to clear the automatic box and not
        // just to find it clear.
        w.CheckDlgButton(IDC_AUTO_LUN_MAPPING, dlg::BST_CHECKED);
        Select(w, IDC_TARGET_LIST, 0);
        EXPECT_TRUE(Enabled(w, IDC_LUN_MAP));
        Click(w, IDC_LUN_MAPPING);  // off
        EXPECT_FALSE(Checked(w, IDC_AUTO_LUN_MAPPING));
        EXPECT_FALSE(Enabled(w, IDC_AUTO_LUN_MAPPING));
        EXPECT_FALSE(Enabled(w, IDC_LUN_MAP));
        Click(w, IDC_LUN_MAPPING);  // on again: the target list lost its selection to the click
        // Switching the mapping on again gives the automatic box back to the user but does not
        // restore its tick. Lun Map needs a selected target besides, so it stays disabled until
        // one is selected again.
        EXPECT_TRUE(Enabled(w, IDC_AUTO_LUN_MAPPING));
        EXPECT_FALSE(Checked(w, IDC_AUTO_LUN_MAPPING));
        EXPECT_FALSE(Enabled(w, IDC_LUN_MAP));
        Select(w, IDC_TARGET_LIST, 0);
        EXPECT_TRUE(Enabled(w, IDC_LUN_MAP));
        Leave(w);
    });
}

struct ExclusiveCase {
    const char* name;
    int click;
    int other;
};
void PrintTo(const ExclusiveCase& c, std::ostream* os) {
    *os << c.name;
}

class ExclusiveTest : public TargetPanelTest,
                      public ::testing::WithParamInterface<ExclusiveCase> {};

// The other box is set directly, because clicking it would untick the first by the very rule under
// test. The second click starts with both ticked, a state that clicks alone should not reach, and
// shows that unticking leaves the other box as it is.
TEST_P(ExclusiveTest, TickingOneUnticksTheOtherUntickingChangesNothing) {
    Configure("\"OEMCode\"=dword:00000001\n");
    Run([&](WatchedWindow& w) {
        w.CheckDlgButton(GetParam().other, dlg::BST_CHECKED);
        Click(w, GetParam().click);
        EXPECT_TRUE(Checked(w, GetParam().click));
        EXPECT_FALSE(Checked(w, GetParam().other));
        w.CheckDlgButton(GetParam().other, dlg::BST_CHECKED);
        Click(w, GetParam().click);
        EXPECT_FALSE(Checked(w, GetParam().click));
        EXPECT_TRUE(Checked(w, GetParam().other));
        Leave(w);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExclusiveTest,
    ::testing::Values(ExclusiveCase{"Failover", IDC_ENABLE_FAILOVER, IDC_MULTIPLE_PATHS},
                      ExclusiveCase{"MultiplePaths", IDC_MULTIPLE_PATHS, IDC_ENABLE_FAILOVER}),
    [](const auto& info) { return info.param.name; });

TEST_F(TargetPanelTest, FocusOnAnEditOrTheAdapterListClearsBothSelections) {
    Configure("", "hex:01,00,00,00");
    // Each control gets a window of its own, so that no selection or flag carries over.
    // SCOPED_TRACE names the control in a failure, which the line number alone would not.
    for (int id : {IDC_MAX_LUNS, IDC_MAX_QUEUE_DEPTH, IDC_POLL_ADDRESS, IDC_ADAPTER_LIST}) {
        SCOPED_TRACE(id);
        Run([&](WatchedWindow& w) {
            Select(w, IDC_POLL_LIST, 0);
            Select(w, IDC_TARGET_LIST, 0);
            EXPECT_FALSE(w.m_Panel.m_NoMapSel);
            Focus(w, id);
            EXPECT_TRUE(w.m_Panel.m_NoMapSel);
            EXPECT_TRUE(w.m_Panel.m_NoPollSel);
            for (int button :
                 {IDC_MODIFY_MAPPING, IDC_DELETE_MAPPING, IDC_LUN_MAP, IDC_DELETE_ADDRESS}) {
                EXPECT_FALSE(Enabled(w, button)) << button;
            }
            // Clicking in spite of the disabled button shows that no entry is deleted through an
            // index left over from the earlier selection.
            Click(w, IDC_DELETE_MAPPING);
            EXPECT_EQ(Items(w, IDC_TARGET_LIST), kLoadedTargets);
            Leave(w);
        });
    }
}

// A binding dropped with "Continue" leaves no mark: the next load shows the
// stored state, and Select World Wide Name offers the node again.
TEST_F(TargetPanelTest, ADroppedBindingOffersItsNodeAgain) {
    Configure();
    const Texts offered{Node(kOffered, "0000E1"), Node(kOffered2, "0000E6")};
    // `offered` may be captured by reference because this script runs inside Run, while the test
    // body is still active. Node 1 is kOffered2.
    Then(IDD_SELECT_WWN, [&](dlg::Dialog& d) {
        EXPECT_EQ(Items(d, IDC_NODE_LIST), offered);
        EXPECT_TRUE(Select(d, IDC_NODE_LIST, 1));
        Click(d, dlg::IDOK);
    });
    Then(IDD_SELECT_SCSI_ID, [](dlg::Dialog& d) { Click(d, dlg::IDOK); });
    // Switching adapters with a binding pending brings up this dialog, and the button with the ID
    // IDCANCEL drops the change. It is queued once: on the way back to adapter 0 nothing is
    // pending.
    Then(IDD_SETTINGS_CHANGED, [](dlg::Dialog& d) { Click(d, dlg::IDCANCEL); });
    Then(IDD_SELECT_WWN, [&](dlg::Dialog& d) {
        EXPECT_EQ(Items(d, IDC_NODE_LIST), offered);
        Click(d, dlg::IDCANCEL);
    });
    Run([&](WatchedWindow& w) {
        Click(w, IDC_ADD_MAPPING);
        EXPECT_EQ(Items(w, IDC_TARGET_LIST).size(), kLoadedTargets.size() + 1);
        Select(w, IDC_ADAPTER_LIST, 1);
        Select(w, IDC_ADAPTER_LIST, 0);
        // The return reloads the list from what is stored, so the fourth entry is gone, and the
        // next node dialog must offer the same two nodes as the first.
        EXPECT_EQ(Items(w, IDC_TARGET_LIST), kLoadedTargets);
        Click(w, IDC_ADD_MAPPING);
        Leave(w);
    });
}

// The profile shows and allows; the rules decide within it, and a fill leaves
// no selection: the selection buttons start disabled in every row.
class PanelProfileTest : public TargetPanelTest, public ::testing::WithParamInterface<int> {};

// The row serves both as the OEMCode value and as the index into BuildProfiles. Selecting in both
// lists and then switching adapters back and forth forces a refill that has selections to get rid
// of.
TEST_P(PanelProfileTest, AFillLeavesTheRulesAndTheProfileAgreeing) {
    const int row = GetParam();
    Configure("\"OEMCode\"=dword:" + std::to_string(row) + "\n", "hex:01,00,00,00");
    const ControlProfile profile = BuildProfiles()[row];
    Run([&](WatchedWindow& w) {
        Select(w, IDC_POLL_LIST, 0);
        Select(w, IDC_TARGET_LIST, 1);
        Select(w, IDC_ADAPTER_LIST, 1);
        Select(w, IDC_ADAPTER_LIST, 0);
        // The states are taken right after the fill, and UpdateControls then works them out
        // afresh. A difference in any control would mean that the fill and the rules disagree, and
        // a button would change at the user's next action.
        std::vector<std::pair<int, bool>> states;
        for (const GovernedControl& control : GovernedControls()) {
            states.emplace_back(control.id, Enabled(w, control.id));
        }
        w.UpdateControls(true);
        for (const auto& [id, enabled] : states) EXPECT_EQ(Enabled(w, id), enabled) << id;
        for (int id : {IDC_MODIFY_MAPPING, IDC_DELETE_MAPPING, IDC_LUN_MAP}) {
            EXPECT_FALSE(Enabled(w, id)) << id;
        }
        // Adding needs no selection, so this button is the exception and is enabled in every row.
        EXPECT_TRUE(Enabled(w, IDC_ADD_MAPPING));
        EXPECT_EQ(Enabled(w, IDC_DELETE_ADDRESS), false);
        EXPECT_EQ(w.GetDlgItem(IDC_POLL_LIST)->IsWindowVisible(), profile.Shows(5));
        Leave(w);
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, PanelProfileTest, ::testing::Values(0, 1, 2, 3));

}  // namespace
