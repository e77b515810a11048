/*
 * Drives the configuration window through scripted user actions and checks its controls, its own
 * fields and the values left in the registry hive. A test first imports registry text and sets up
 * m_Set from it, then queues answers for the prompts it expects, and last calls Run, which opens
 * the window modally and hands it to the test's callback. Checks inside the callback see the live
 * window, while those after Run see what was stored. A test that queues no answer thereby also
 * expects its callback to leave without a prompt.
 */
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "driver/wwn.h"
#include "model/init_globals.h"
#include "model/mapping_texts.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/user.h"
#include "resources/resource.h"
#include "tests/support/case_name.h"
#include "tests/support/window_fixture.h"
#include "ui/config_dialog.h"

namespace {

// A WWN or FC LUN given as its 16 digits.
driver::Wwn WwnOf(std::string_view digits) {
    // Text that ParseWwn rejects turns into a value-initialised Wwn instead of throwing, so a
    // mistyped literal shows up only in the checks that follow.
    return driver::ParseWwn(digits).value_or(driver::Wwn{});
}

using dlg::User::Click;
using dlg::User::KeyPress;
using dlg::User::Select;
using dlg::User::Type;

// Adapter Bus1Slot2 has a device (device 0), Bus1Slot3 has none.
const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "identity": {"revision": "0x03826101", "adapter_type": 1,
                 "port_wwn": "100000005E005301", "node_wwn": "200000005E005301"},
    "nodes": [{"wwpn": "210000005E005301", "fc_id": "0000E1"}]}]})";

// Call order matters: Configure or TwoAdapters, then AnswerPrompt and CloseWithOk, then Run. Run
// reads the queued answers once, before the window opens, so anything queued later has no effect.
class MainWindowTest : public WindowTest {
  protected:
    // The default fabric is in place before the test body starts. A test that needs another one
    // calls UseFabric again before it configures the adapters.
    void SetUp() override {
        WindowTest::SetUp();
        UseFabric(kFabric);
    }

    // `service` holds bare value lines, because they continue the section that the "Start" line
    // opens. `adapters` must bring its own key headers.
    void Configure(const std::string& service, const std::string& adapters) {
        Import(RegKey() + "\"Start\"=dword:00000000\n" + service + "\n\n" + adapters);
        // A failed ASSERT returns from this helper only, so the test body still goes on to Run.
        ASSERT_EQ(InitGlobals(m_Set), 0);
    }

    // The two EDTOV values differ, 0x64 = 100 for Bus1Slot2 and 0xc8 = 200 for Bus1Slot3, so the
    // text in the edit box tells which adapter is loaded.
    void TwoAdapters(const std::string& service = "") {
        Configure(service, RegKey("\\Bus1Slot2") + "\"EDTOV\"=dword:00000064\n\n" +
                               RegKey("\\Bus1Slot3") + "\"EDTOV\"=dword:000000c8\n");
    }

    // Runs the main window; `act` plays the user and must leave it.
    // Prompts answered with AnswerPrompt come after the main window's script.
    void Run(std::function<void(ConfigDialog&)> act) {
        // DoModal comes last because the handlers have to be registered before any dialog opens.
        // Capturing `act` by reference is fine, as the modal loop ends before Run returns.
        ConfigDialog window(m_Set);
        m_Script.OnDialog(IDD_CONFIG, [&](dlg::Dialog& d) { act(static_cast<ConfigDialog&>(d)); });
        // One handler is registered per queued answer, so the number of AnswerPrompt calls states
        // how many prompts the test expects. `button` is captured by value because the loop
        // variable is gone by the time the prompt opens.
        for (int button : m_PromptAnswers) {
            m_Script.OnDialog(IDD_SETTINGS_CHANGED, [button](dlg::Dialog& d) { Click(d, button); });
        }
        for (int id : m_ClosedWithOk) {
            m_Script.OnDialog(id, [](dlg::Dialog& d) { Click(d, dlg::IDOK); });
        }
        window.DoModal();
    }

    // Returns the lines in display order, so comparing the result also checks the sorting.
    static std::vector<std::string> Items(dlg::Dialog& d, int id) {
        std::vector<std::string> items;
        auto* list = d.Item<dlg::ListBox>(id);
        for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetText(i));
        return items;
    }

    // Visibility and enabling are checked apart, since a control can be shown yet disabled. Both
    // helpers dereference the item directly, so `id` must exist in the dialog.
    static bool Shown(dlg::Dialog& d, int id) { return d.GetDlgItem(id)->IsWindowVisible(); }
    static bool Enabled(dlg::Dialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }

    void AnswerPrompt(int button) { m_PromptAnswers.push_back(button); }
    // A dialog opened after the prompts, closed with OK.
    void CloseWithOk(int templateId) { m_ClosedWithOk.push_back(templateId); }

    // Outlives the window made in Run, so a test can still compare stored values with the
    // service-wide ones afterwards.
    ParameterSet m_Set;
    std::vector<int> m_PromptAnswers;
    std::vector<int> m_ClosedWithOk;
};

TEST_F(MainWindowTest, ListsAdapterKeysThatAttachInKeyOrder) {
    // The keys are given out of order and mixed with two that name no bus and slot. "Enum" and
    // "BusXSlot1" must drop out, and the other three must come back as 0/3, 1/2, 1/4.
    Configure("", RegKey("\\Bus1Slot4") + "\n" + RegKey("\\Enum") + "\n" + RegKey("\\Bus0Slot3") +
                      "\n" + RegKey("\\BusXSlot1") + "\n" + RegKey("\\Bus1Slot2"));
    Run([](ConfigDialog& w) {
        // Only bus 1 slot 2 has a device in the fabric, so only its line carries a revision and
        // "(Present)". The other two show their list position, 0 and 2, and end in a space that
        // belongs to the expected text.
        EXPECT_EQ(
            Items(w, IDC_ADAPTER_LIST),
            (std::vector<std::string>{"Pelmar QX-A/B/C000 Adapter 0, Bus 0 Slot 3 ",
                                      "Pelmar QX-A000 Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)",
                                      "Pelmar QX-A/B/C000 Adapter 2, Bus 1 Slot 4 "}));
        EXPECT_EQ(w.m_AdapterCount, 3);
        EXPECT_EQ(w.m_Adapters[1]->Bus(), 1);
        EXPECT_EQ(w.m_Adapters[1]->Slot(), 2);
        // Nobody has clicked yet: the window opens with the first adapter already selected.
        EXPECT_EQ(w.m_Selected, 0);
        EXPECT_EQ(w.m_DriverVersion, "pmrport simulator 1.0");
        Click(w, IDC_EXIT);
    });
}

TEST_F(MainWindowTest, EmptyListKeepsTheTemplateState) {
    Configure("", "");
    Run([](ConfigDialog& w) {
        // Without adapters there is nothing to select, so the index is -1 and no driver version is
        // known. The controls then differ in kind: EDTOV is hidden, while the LUN map button is
        // visible but disabled.
        EXPECT_EQ(w.m_Selected, -1);
        EXPECT_EQ(w.m_DriverVersion, std::nullopt);
        EXPECT_FALSE(Shown(w, IDC_EDTOV));
        EXPECT_TRUE(Shown(w, IDC_LUN_MAP));
        EXPECT_FALSE(Enabled(w, IDC_LUN_MAP));
        EXPECT_TRUE(Shown(w, IDC_PERFORMANCE));
        EXPECT_FALSE(Enabled(w, IDC_APPLY));
        Click(w, IDC_EXIT);
    });
}

TEST_F(MainWindowTest, SelectionLoadsTheAdapterIntoTheControls) {
    // The first argument sets service-wide values and the second those of one adapter; the
    // controls below show a mix of both.
    Configure("\"ForcePlogi\"=dword:00000000\n\"MapLuns\"=dword:00000002",
              RegKey("\\Bus1Slot2") +
                  "\"EDTOV\"=dword:fffffffb\n\"InitLinkFlags\"=dword:00000001\n"
                  "\"DidPollList\"=hex:e8,00,00,00,01,00,00,00\n\n" +
                  RegKey("\\Bus1Slot2\\ScsiMap") +
                  "\"210000005E005301\"=dword:00000007\n"
                  "\"210000005E005309\"=dword:00000003\n");
    Run([](ConfigDialog& w) {
        // The DWORD is shown as a signed number: 0xfffffffb is 2^32 - 5, hence -5.
        EXPECT_EQ(w.GetDlgItemText(IDC_EDTOV), "-5");
        // The import sets no such value, so this is a default.
        EXPECT_EQ(w.GetDlgItemText(IDC_MAX_LUNS), "32");
        EXPECT_EQ(w.IsDlgButtonChecked(IDC_POINT_TO_POINT), dlg::BST_CHECKED);
        EXPECT_EQ(w.IsDlgButtonChecked(IDC_FORCE_PLOGI), dlg::BST_UNCHECKED);
        EXPECT_EQ(w.IsDlgButtonChecked(IDC_LUN_MAPPING), dlg::BST_CHECKED);
        EXPECT_EQ(w.IsDlgButtonChecked(IDC_AUTO_LUN_MAPPING), dlg::BST_UNCHECKED);
        // An entry takes four bytes, low byte first, so e8,00,00,00 reads as 0000E8. The list
        // shows 000001 first although it is stored second.
        EXPECT_EQ(Items(w, IDC_POLL_LIST), (std::vector<std::string>{"000001", "0000E8"}));
        // The line with number 3 comes before the one with 7, the reverse of the import.
        // "(Present)" marks the port name that the fabric lists as a node.
        EXPECT_EQ(Items(w, IDC_TARGET_LIST),
                  (std::vector<std::string>{"210000005E005309\t\t3 ",
                                            "210000005E005301\t\t7 (Present)"}));
        // Leaving raises no prompt here, so merely loading an adapter must not count as an edit.
        Click(w, IDC_EXIT);
    });
}

// `typed` goes into the edit box as it stands; `stored` is the 32-bit value expected after
// conversion, with negatives in two's complement.
struct EditCase {
    const char* name;
    const char* typed;
    uint32_t stored;
};

class EditConversionTest : public MainWindowTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditConversionTest, ApplyStoresTheTextAsTyped) {
    TwoAdapters();
    Run([](ConfigDialog& w) {
        // GetParam is a static member, which is why a callback that captures nothing can call it.
        ASSERT_TRUE(Type(w, IDC_RATOV, GetParam().typed));
        ASSERT_TRUE(Click(w, IDC_APPLY));
        // Apply converts the text for storage but does not rewrite the box: "12abc" stays on
        // screen while 12 is stored.
        EXPECT_EQ(w.GetDlgItemText(IDC_RATOV), GetParam().typed);
        EXPECT_FALSE(w.SettingsChanged());
        Click(w, IDC_EXIT);
    });
    // A value equal to the service-wide one is not written under the adapter key, so the entry
    // must be absent rather than equal.
    if (GetParam().stored == m_Set.RATOV) {
        EXPECT_EQ(Dword(kAdapterKey, "RATOV"), std::nullopt);
    } else {
        EXPECT_EQ(Dword(kAdapterKey, "RATOV"), GetParam().stored);
    }
}

// Conversion skips leading blanks, takes a sign and stops at the first non-digit; without digits
// it gives 0. It reads at most 19 characters, so 18 zeros followed by 1234 yield 1. A number too
// large for a signed 32-bit integer ends at 0x7FFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditConversionTest,
    ::testing::Values(EditCase{"TrailingLetters", "12abc", 12},
                      EditCase{"BlankAndMinus", " -5", uint32_t(-5)}, EditCase{"Plus", "+7", 7},
                      EditCase{"NoDigits", "abc", 0}, EditCase{"LeadingZeros", "0012", 12},
                      EditCase{"OnlyNineteenCharacters", "0000000000000000001234", 1},
                      EditCase{"TooLarge", "99999999999", 0x7FFFFFFF},
                      EditCase{"ServiceValue", "2", 2}),
    test_support::CaseName());

TEST_F(MainWindowTest, ApplyStoresCheckBoxesListsAndTheLaterOfTwoSameIds) {
    TwoAdapters();
    Run([](ConfigDialog& w) {
        Click(w, IDC_POINT_TO_POINT);
        Click(w, IDC_AUTO_MAP);
        auto* targets = w.Item<dlg::ListBox>(IDC_TARGET_LIST);
        // The lines go straight into the list box, past the window's own buttons. The first two
        // share the number 5, and Apply keeps the later one, so ...5302 is stored and ...5301 is
        // not. The malformed third line must not keep the others from being stored.
        targets->AddString(TargetEntryText("210000005E005301", 5, ""));
        targets->AddString(TargetEntryText("210000005E005302", 5, "(Present)"));
        targets->AddString("garbage\t\t200 ");
        w.Item<dlg::ListBox>(IDC_POLL_LIST)->AddString("0000EF");
        Click(w, IDC_APPLY);
        Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Dword(kAdapterKey, "InitLinkFlags"), 2u);
    EXPECT_EQ(Dword(kAdapterKey, "Automap"), 0u);
    EXPECT_EQ(Dword(kScsiMap, "210000005E005302"), 5u);
    EXPECT_EQ(Dword(kScsiMap, "210000005E005301"), std::nullopt);
    // Address 0000EF becomes four bytes, low byte first: EF 00 00 00. An empty {} is a zero byte.
    EXPECT_EQ(Binary(kAdapterKey, "DidPollList"),
              (std::vector<std::byte>{std::byte{0xEF}, {}, {}, {}}));
}

TEST_F(MainWindowTest, PromptOnSelectionChangeAppliesTheAdapterBeingLeft) {
    TwoAdapters();
    AnswerPrompt(dlg::IDOK);
    Run([](ConfigDialog& w) {
        Type(w, IDC_EDTOV, "4242");
        // The selection change finds the unsaved 4242 and prompts. OK must store it before the
        // second adapter's 200 replaces the text in the box.
        Select(w, IDC_ADAPTER_LIST, 1);
        EXPECT_EQ(w.m_Selected, 1);
        EXPECT_EQ(w.GetDlgItemText(IDC_EDTOV), "200");
        Click(w, IDC_EXIT);
    });
    // 4242 belongs under the adapter being left. Had the selection moved before the save, it would
    // have landed under Bus1Slot3, which must still hold 200.
    EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), 4242u);
    EXPECT_EQ(Dword(AdapterKeyPath(1, 3), "EDTOV"), 200u);
    // One beep goes with the one prompt.
    EXPECT_EQ(m_Script.Beeps(), 1);
}

TEST_F(MainWindowTest, ContinueDropsTheEditsAtTheNextLoad) {
    TwoAdapters();
    AnswerPrompt(dlg::IDCANCEL);
    Run([](ConfigDialog& w) {
        Type(w, IDC_EDTOV, "4242");
        // Cancel does not stay on the old adapter: the selection moves on and the edit is lost.
        // Only one answer is queued, so going back must not prompt again.
        Select(w, IDC_ADAPTER_LIST, 1);
        Select(w, IDC_ADAPTER_LIST, 0);
        EXPECT_EQ(w.GetDlgItemText(IDC_EDTOV), "100");
        Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), 100u);
}

TEST_F(MainWindowTest, DoubleClickOnTheSelectedAdapterPromptsAndReloads) {
    TwoAdapters();
    AnswerPrompt(dlg::IDCANCEL);
    // Two dialogs follow the double-click, in this order: the unsaved-settings prompt, then the
    // adapter information.
    CloseWithOk(IDD_ADAPTER_INFO);
    Run([](ConfigDialog& w) {
        Type(w, IDC_EDTOV, "4242");
        dlg::User::DoubleClick(w, IDC_ADAPTER_LIST, 0);
        EXPECT_EQ(w.GetDlgItemText(IDC_EDTOV), "100");
        Click(w, IDC_EXIT);
    });
}

// The Qt list delivers a double-click as a press, then the double-click.
TEST_F(MainWindowTest, PressOnTheSelectedAdapterKeepsTheEditUntilTheDoubleClick) {
    TwoAdapters();
    AnswerPrompt(dlg::IDCANCEL);
    CloseWithOk(IDD_ADAPTER_INFO);
    Run([this](ConfigDialog& w) {
        Type(w, IDC_EDTOV, "4242");
        // Pressing the item that is already selected is no selection change, so it neither prompts
        // nor reloads. The beep count, 0 here and 1 after the double-click, shows which step
        // raised the prompt.
        Select(w, IDC_ADAPTER_LIST, 0);
        EXPECT_EQ(w.GetDlgItemText(IDC_EDTOV), "4242");
        EXPECT_EQ(m_Script.Beeps(), 0);
        dlg::User::DoubleClick(w, IDC_ADAPTER_LIST, 0);
        EXPECT_EQ(m_Script.Beeps(), 1);
        EXPECT_EQ(w.GetDlgItemText(IDC_EDTOV), "100");
        Click(w, IDC_EXIT);
    });
}

TEST_F(MainWindowTest, QueuedMappingChangeCountsAsUnsaved) {
    TwoAdapters();
    AnswerPrompt(dlg::IDOK);
    Run([](ConfigDialog& w) {
        EXPECT_FALSE(w.SettingsChanged());
        // The mapping is queued in the adapter object and no control is touched, so
        // SettingsChanged has to look beyond the controls. The prompt on Exit, answered with OK,
        // then writes it.
        w.m_Adapters[0]->SetAddMapping(WwnOf("210000005E005301"), 4);
        EXPECT_TRUE(w.SettingsChanged());
        Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Dword(kScsiMap, "210000005E005301"), 4u);
}

// `prompted` decides two things: whether an answer is queued, and whether 4242 or the old 100 is
// expected in the hive.
struct LeaveCase {
    const char* name;
    std::function<void(ConfigDialog&)> leave;
    bool prompted;
};

class LeaveTest : public MainWindowTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, OnlyEscapeLeavesWithoutThePrompt) {
    TwoAdapters();
    // With Escape no answer is queued, since the edit has to be dropped without asking.
    if (GetParam().prompted) AnswerPrompt(dlg::IDOK);
    Run([](ConfigDialog& w) {
        Type(w, IDC_EDTOV, "4242");
        GetParam().leave(w);
        EXPECT_TRUE(w.IsEnded());
    });
    EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), GetParam().prompted ? 4242u : 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeaveTest,
    ::testing::Values(
        LeaveCase{"Exit", [](ConfigDialog& w) { Click(w, IDC_EXIT); }, true},
        LeaveCase{"CloseBox", [](ConfigDialog& w) { dlg::User::CloseBox(w); }, true},
        LeaveCase{"SystemMenuClose",
                  [](ConfigDialog& w) { dlg::User::SystemMenu(w, dlg::SC_CLOSE); }, true},
        LeaveCase{"Escape", [](ConfigDialog& w) { KeyPress(w, 0, dlg::VK_ESCAPE); }, false}),
    test_support::CaseName());

TEST_F(MainWindowTest, SystemMenuHasTheAboutItem) {
    TwoAdapters();
    Run([](ConfigDialog& w) {
        const dlg::MenuItem* about = w.GetSystemMenu(false)->Find(0x0010);
        // Find can yield null, so this check has to stand before the dereference below.
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->text, "&About Vardo...");
        EXPECT_EQ(w.GetIcon(true), IDR_MAINFRAME);
        Click(w, IDC_EXIT);
    });
}

// `start` and `selected` are indexes into a list of three adapters, 0 to 2.
struct KeyCase {
    const char* name;
    int start;
    int key;
    int selected;
};

class AdapterKeyTest : public MainWindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AdapterKeyTest, ArrowsWrapAndOtherKeysDoNothing) {
    Configure("",
              RegKey("\\Bus1Slot2") + "\n" + RegKey("\\Bus1Slot3") + "\n" + RegKey("\\Bus1Slot4"));
    Run([](ConfigDialog& w) {
        Select(w, IDC_ADAPTER_LIST, GetParam().start);
        KeyPress(w, IDC_ADAPTER_LIST, GetParam().key);
        // The list's own selection and the window's index are checked separately, as they could
        // drift apart if a key moved one without the other.
        EXPECT_EQ(w.Item<dlg::ListBox>(IDC_ADAPTER_LIST)->GetCurSel(), GetParam().selected);
        EXPECT_EQ(w.m_Selected, GetParam().selected);
        Click(w, IDC_EXIT);
    });
}

// Up on 0 wraps to 2 and Down on 2 wraps to 0. Home, End and letters must leave the selection
// alone, unlike in an ordinary list box. The adapter lines begin with "P", so that letter would be
// able to move it by type-ahead.
INSTANTIATE_TEST_SUITE_P(Cases, AdapterKeyTest,
                         ::testing::Values(KeyCase{"UpOnFirst", 0, dlg::VK_UP, 2},
                                           KeyCase{"DownOnLast", 2, dlg::VK_DOWN, 0},
                                           KeyCase{"Down", 0, dlg::VK_DOWN, 1},
                                           KeyCase{"Home", 2, dlg::VK_HOME, 2},
                                           KeyCase{"End", 0, dlg::VK_END, 0},
                                           KeyCase{"Letter", 0, 'P', 0}),
                         test_support::CaseName());

TEST_F(MainWindowTest, SpaceWithoutSelectionSelectsAndLoadsTheFirst) {
    TwoAdapters();
    Run([](ConfigDialog& w) {
        // Clears the selection from code; it is the key press that follows that makes the window
        // notice and disable Apply.
        w.Item<dlg::ListBox>(IDC_ADAPTER_LIST)->SetCurSel(-1);
        KeyPress(w, IDC_ADAPTER_LIST, dlg::VK_DOWN);  // no selection: loads nothing
        EXPECT_FALSE(Enabled(w, IDC_APPLY));
        KeyPress(w, IDC_ADAPTER_LIST, dlg::VK_SPACE);
        EXPECT_EQ(w.m_Selected, 0);
        EXPECT_TRUE(Enabled(w, IDC_APPLY));
        Click(w, IDC_EXIT);
    });
}

// What each "OEMCode" shows: the controls a row hides, written out by hand.
struct ProfileCase {
    // `hidden` must be complete for its row, because a control not named in it is expected to be
    // visible.
    const char* name;
    uint32_t oem;
    std::set<int> hidden;
};

const std::set<int> kRetryControls = {IDC_RETRIES, IDC_RETRIES_LABEL, IDC_RETRY_TIMER,
                                      IDC_RETRY_TIMER_LABEL, IDC_RETRY_TIMER_UNIT};
// Shared by rows 2 and 3. What differs between the two rows is added where the cases are listed.
const std::set<int> kRowsTwoAndThreeHide = {IDC_SLI1_MODE,
                                            IDC_FORCE_PLOGI,
                                            IDC_REGISTER_STATE_CHANGE,
                                            IDC_SCAN_DEVICE_ID_ORDER,
                                            IDC_ENABLE_FAILOVER,
                                            IDC_NETWORK,
                                            IDC_SHOW_UNKNOWNS,
                                            IDC_REESTABLISH,
                                            IDC_RESET_FOR_RETRY,
                                            IDC_RETRY_UNIT_ATTENTION,
                                            IDC_QUEUE_FULL_BUSY,
                                            IDC_RETRY_PLOGI_OPEN};
// Row 2 keeps these visible, so they stand apart from the shared set.
const std::set<int> kRowThreeAlsoHides = {IDC_POLL_LIST,
                                          IDC_POLL_ADDRESS,
                                          IDC_ADD_ADDRESS,
                                          IDC_DELETE_ADDRESS,
                                          IDC_POLL_ADDRESS_LABEL,
                                          IDC_POLL_LIST_LABEL,
                                          IDC_AUTO_MAP,
                                          IDC_EDTOV,
                                          IDC_EDTOV_LABEL,
                                          IDC_EDTOV_UNIT,
                                          IDC_ALTOV,
                                          IDC_ALTOV_LABEL,
                                          IDC_ALTOV_UNIT,
                                          IDC_RATOV,
                                          IDC_RATOV_LABEL,
                                          IDC_RATOV_UNIT,
                                          IDC_ARBTOV,
                                          IDC_ARBTOV_LABEL,
                                          IDC_ARBTOV_UNIT,
                                          IDC_RESET_BUS,
                                          IDC_LUN_MAPPING,
                                          IDC_AUTO_LUN_MAPPING};

// Builds the union; an id named in several sets counts once.
std::set<int> Joined(std::initializer_list<std::set<int>> sets) {
    std::set<int> all;
    for (const auto& set : sets) all.insert(set.begin(), set.end());
    return all;
}

// Enabled only once something is selected or typed, or the adapter is gone.
const std::set<int> kWaitForMore = {IDC_ADD_ADDRESS,    IDC_DELETE_ADDRESS, IDC_LUN_MAP,
                                    IDC_MODIFY_MAPPING, IDC_DELETE_MAPPING, IDC_REMOVE_ADAPTER};

class ProfileTest : public MainWindowTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileTest, RowShowsItsControlsAndEnablesThemWhileActive) {
    const ProfileCase& c = GetParam();
    // "dword:" takes hexadecimal digits while to_string writes decimal ones. The two agree for the
    // codes used here, all below 10; a larger code would need hex formatting.
    TwoAdapters("\"OEMCode\"=dword:" + std::to_string(c.oem) + "\n\"MapLuns\"=dword:00000002");
    Run([&](ConfigDialog& w) {
        // Goes through the window's complete control list rather than the ids in the table, so a
        // control that a row hides or shows by mistake is caught too. Enabling is checked for
        // visible controls only.
        for (const auto& control : w.Controls()) {
            const int id = control->GetDlgCtrlID();
            SCOPED_TRACE(id);
            const bool hidden = c.hidden.contains(id);
            EXPECT_EQ(control->IsWindowVisible(), !hidden);
            if (!hidden) {
                EXPECT_EQ(control->IsWindowEnabled(), !kWaitForMore.contains(id));
            }
        }
        // Switches to the inactive state, in which even controls that are normally enabled must go
        // grey. The ids below are a sample, and those the row hides are skipped.
        w.UpdateControls(false);
        for (int id : {IDC_APPLY, IDC_MAX_QUEUE_DEPTH, IDC_POINT_TO_POINT, IDC_LUN_MAPPING,
                       IDC_TARGET_LIST, IDC_ADD_MAPPING, IDC_LINK_TIMER}) {
            if (!c.hidden.contains(id)) {
                EXPECT_FALSE(Enabled(w, id)) << id;
            }
        }
        Click(w, IDC_EXIT);
    });
}

// Row 2 hides the two name-server controls, which row 3 leaves visible. Code 7 has no row of its
// own and must look exactly like row 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProfileTest,
    ::testing::Values(
        ProfileCase{"Row0", 0, {IDC_FORCE_PLOGI, IDC_ENABLE_FAILOVER}}, ProfileCase{"Row1", 1, {}},
        ProfileCase{
            "Row2", 2,
            Joined({kRowsTwoAndThreeHide, kRetryControls, {IDC_NS_QUERY_ALL, IDC_NS_AFTER_RSCN}})},
        ProfileCase{"Row3", 3, Joined({kRowsTwoAndThreeHide, kRetryControls, kRowThreeAlsoHides})},
        ProfileCase{"UnknownCodeIsRow0", 7, {IDC_FORCE_PLOGI, IDC_ENABLE_FAILOVER}}),
    test_support::CaseName());

// Checks the profile tables directly, without opening a window, so a wrong table entry can be told
// from a fault in how the window applies it.
TEST_F(MainWindowTest, RowZeroHidesPlogiAndFailoverRowsTwoAndThreeHideRetryPlogi) {
    const std::vector<std::pair<int, std::vector<int>>> hidden{
        {0, {IDC_FORCE_PLOGI, IDC_ENABLE_FAILOVER}},
        {2, {IDC_RETRY_PLOGI_OPEN, IDC_NS_QUERY_ALL}},
        {3, {IDC_RETRY_PLOGI_OPEN, IDC_LUN_MAPPING, IDC_POLL_LIST}}};
    for (const auto& [oem, ids] : hidden) {
        const auto rows = BuildProfiles();
        for (int id : ids) {
            bool found = false;
            for (const GovernedControl& control : GovernedControls()) {
                if (control.id != id) continue;
                found = true;
                // The OEM code serves as index into the rows. The scan does not stop at the first
                // match, so an id listed more than once must be hidden in each of its groups.
                EXPECT_FALSE(rows[oem].Shows(control.group)) << oem << " " << id;
            }
            // Without this check, an id missing from the table would pass unnoticed, as the inner
            // expectation would never run.
            EXPECT_TRUE(found) << id;
        }
    }
}

TEST_F(MainWindowTest, RemoveAdapterOnlyForAnAdapterWithoutDevice) {
    TwoAdapters();
    Run([](ConfigDialog& w) {
        EXPECT_FALSE(Enabled(w, IDC_REMOVE_ADAPTER));
        Select(w, IDC_ADAPTER_LIST, 1);
        EXPECT_TRUE(Enabled(w, IDC_REMOVE_ADAPTER));
        Click(w, IDC_EXIT);
    });
}

// A busy device may be the adapter's own: it is unreachable, not absent.
TEST_F(MainWindowTest, RemoveAdapterIsNotOfferedWhileADeviceCannotBeOpened) {
    // Replaces the fabric from SetUp, so it has to come before the adapters are configured. The
    // busy device reports slot 2, yet the button must stay disabled for the adapter in slot 3 as
    // well.
    UseFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "state": "busy"}]})");
    TwoAdapters();
    Run([](ConfigDialog& w) {
        Select(w, IDC_ADAPTER_LIST, 1);
        EXPECT_FALSE(Enabled(w, IDC_REMOVE_ADAPTER));
        Click(w, IDC_EXIT);
    });
}

TEST_F(MainWindowTest, LunMapFollowsTheHiddenLunMappingBoxInRowThree) {
    Configure("\"OEMCode\"=dword:00000003\n\"MapLuns\"=dword:00000001",
              RegKey("\\Bus1Slot2\\ScsiMap") + "\"210000005E005301\"=dword:00000007\n");
    AnswerPrompt(dlg::IDCANCEL);  // the box cleared by code is an unsaved edit
    Run([](ConfigDialog& w) {
        EXPECT_FALSE(Shown(w, IDC_LUN_MAPPING));
        EXPECT_TRUE(Shown(w, IDC_LUN_MAP));
        // Selecting from code does not refresh the buttons, so UpdateControls is called by hand
        // after each change.
        w.Item<dlg::ListBox>(IDC_TARGET_LIST)->SetCurSel(0);
        w.UpdateControls(true);
        EXPECT_TRUE(Enabled(w, IDC_LUN_MAP));
        EXPECT_TRUE(Enabled(w, IDC_MODIFY_MAPPING));
        // The target stays selected, so the LUN map button can only go grey because of the box,
        // which counts even while it is hidden.
        w.CheckDlgButton(IDC_LUN_MAPPING, dlg::BST_UNCHECKED);
        w.UpdateControls(true);
        EXPECT_FALSE(Enabled(w, IDC_LUN_MAP));
        Click(w, IDC_EXIT);
    });
}

// The hive on a full file system (a small tmpfs, which needs root): Apply
// says in a box that nothing was saved and keeps the settings pending; once
// there is room the next Apply stores them.
TEST_F(MainWindowTest, ApplyOnAFullDiskSaysSoAndKeepsTheSettingsPending) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting the small tmpfs of a full disk needs root";
    // Mounted before the configuration is imported, so that the hive's files are created on the
    // small file system.
    ASSERT_EQ(mount("tmpfs", m_Dir.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
    // Unmounts on any way out of the test, including a failed ASSERT. The hive must be closed
    // first, because umount refuses a file system with open files. EXPECT is used since a fatal
    // assertion cannot stand in a destructor.
    struct Unmount {
        const std::string& dir;
        ~Unmount() {
            reg::CloseHive();
            EXPECT_EQ(umount(dir.c_str()), 0) << std::strerror(errno);
        }
    } unmount{m_Dir};
    TwoAdapters();
    // Releases the hive's own connections so that they cannot hold up the checkpoint below.
    reg::CloseHive();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_Hive.Path().c_str(), &db), SQLITE_OK);
    int keep = 1;  // the WAL and its index stay, as the hive's own connections leave them
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    // Moves the logged pages into the database and cuts the log to zero length. The next write
    // then has to grow the log, which a full disk prevents; a log left at its old length could be
    // reused and Apply might succeed.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string filler = m_Dir + "/filler";
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, '\0');
        // Writes blocks until the stream fails, which happens once the 4 MB are used up. The
        // enclosing scope then closes the file.
        while (fill.write(block.data(), std::streamsize(block.size()))) {
        }
    }

    Run([&](ConfigDialog& w) {
        Type(w, IDC_EDTOV, "4242");
        // Registered before the click, because the box opens while Apply is still running. The
        // text must also contain "full", so a failure for another reason does not match.
        m_Script.OnMessageBox(
            [](const dlg::MessageBoxRequest& box) {
                return box.text.starts_with("The settings could not be saved: ") &&
                       box.text.find("full") != std::string::npos;
            },
            dlg::IDOK, "the box saying the settings were not saved");
        Click(w, IDC_APPLY);
        EXPECT_TRUE(w.SettingsChanged());
        EXPECT_EQ(w.GetDlgItemText(IDC_EDTOV), "4242");
        // Reads the hive while the window is open: the failed Apply must have left the old value
        // intact.
        EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), 100u);

        // Deleting the filler makes room again without closing the window, so the second Apply
        // works on the same pending edit. Exit then needs no answer, as nothing is unsaved.
        std::remove(filler.c_str());
        Click(w, IDC_APPLY);
        EXPECT_FALSE(w.SettingsChanged());
        Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), 4242u);
}

}  // namespace
