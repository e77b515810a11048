// What the user's actions do: focus before the click, the control's change
// before its notification, keys, and controls that cannot be used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/button.h"
#include "platform/dialog/edit.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/list_view.h"
#include "platform/dialog/user.h"
#include "tests/dialog/dialog_fixture.h"
#include "tests/dialog/template_builder.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_dialog.h"

namespace dlg::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives one dialog through User's actions and checks the order in which focus, control state and
// notifications change. The fixture builds the panel, fills its list and starts each test with no
// focus and an empty log; recorders and the tests' own handlers then write to that log, or to a
// local vector, and the test compares the whole sequence. The ids matter beyond lookup, because
// they appear as numbers in the expected lines: "20 SETFOCUS" is kList. A second dialog covers a
// list that passes its keys to the dialog first.
constexpr int kList = 20, kButton = 21, kEdit = 22, kCheck = 23, kView = 24;
constexpr int kRadio1 = 31, kRadio2 = 32, kRadio3 = 33, kOther = 34, kRadio4 = 35, kRadio5 = 36;

// WS_GROUP starts a new group and so ends the one before. The radio buttons fall into 31 to 33 and
// 35 to 36, with the check box 34 alone between them.
DialogTemplate Panel() {
    return TemplateBuilder(600, "Panel")
        .List(kList, LBS_NOTIFY)
        .Push(kButton, "Delete Mapping")
        .EditBox(kEdit)
        .Check(kCheck, "Lun Mapping")
        .View(kView)
        .Radio(kRadio1, "Class 2", WS_GROUP)
        .Radio(kRadio2, "Class 3")
        .Radio(kRadio3, "Class 4")
        .Check(kOther, "Disable FCP Poll", WS_GROUP)
        .Radio(kRadio4, "A", WS_GROUP)
        .Radio(kRadio5, "B")
        .Build();
}

class UserActionsTest : public DialogTest {
  protected:
    // The recorders are set before Create(), and the list is filled after it, once its control can
    // be fetched. EXPECT_TRUE is used because gtest's ASSERT macros can't stand in a constructor.
    UserActionsTest() : m_Dialog(Panel()) {
        m_Dialog.RecordList(kList);
        m_Dialog.RecordButton(kButton);
        m_Dialog.RecordEdit(kEdit);
        EXPECT_TRUE(m_Dialog.Create());
        m_List = m_Dialog.Item<ListBox>(kList);
        for (const char* text : {"A", "B", "C"}) m_List->AddString(text);
        m_Dialog.SetFocusTo(nullptr);  // not the first tab stop's, for clearer logs
        // Must stay last: it drops whatever creating the dialog and moving the focus wrote, so
        // that tests can compare the complete log.
        m_Dialog.log.clear();
    }

    RecordingDialog m_Dialog;
    // Points at the dialog's control and is not deleted here; null until the constructor body has
    // run Create().
    ListBox* m_List = nullptr;
};

// Both results start at -2, because -1 already means "no selection" and would hide a handler that
// never ran. Selecting row 1 gives the list the focus; the click takes it away, so the list's
// handler saves 1 and clears the selection before the button's handler reads -1. SetCurSel(-1)
// adds no SELCHANGE to the expected log: a selection set by the program isn't reported.
TEST_F(UserActionsTest, ListLosesFocusBeforeTheButtonIsClicked) {
    // The panel's rule: a list remembers and clears its selection when it
    // loses the focus; the button then works on the remembered entry.
    int saved = -2, seenByButton = -2;
    m_Dialog.OnCommand(kList, LBN_KILLFOCUS, [&] {
        saved = m_List->GetCurSel();
        m_List->SetCurSel(-1);
        m_Dialog.log.push_back("20 KILLFOCUS");
    });
    m_Dialog.OnCommand(kButton, BN_CLICKED, [&] {
        seenByButton = m_List->GetCurSel();
        m_Dialog.log.push_back("21 CLICK");
    });
    ASSERT_TRUE(User::Select(m_Dialog, kList, 1));
    ASSERT_TRUE(User::Click(m_Dialog, kButton));
    EXPECT_THAT(m_Dialog.log,
                ElementsAre("20 SETFOCUS", "20 SELCHANGE", "20 KILLFOCUS", "21 CLICK"));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(seenByButton, -1);
    EXPECT_EQ(m_Dialog.GetFocusId(), kButton);
}

// The edit gets the focus first so that the log also shows it being lost before the list gains it.
// With three rows the valid indexes are 0 to 2, so selecting 3 is refused.
TEST_F(UserActionsTest, SelectMovesFocusThenSelectsThenNotifies) {
    ASSERT_TRUE(User::Focus(m_Dialog, kEdit));
    ASSERT_TRUE(User::Select(m_Dialog, kList, 2));
    EXPECT_THAT(m_Dialog.log,
                ElementsAre("22 SETFOCUS", "22 KILLFOCUS", "20 SETFOCUS", "20 SELCHANGE"));
    EXPECT_EQ(m_List->GetCurSel(), 2);
    EXPECT_FALSE(User::Select(m_Dialog, kList, 3));
}

TEST_F(UserActionsTest, DoubleClickSelectsThenReportsTheDoubleClick) {
    ASSERT_TRUE(User::DoubleClick(m_Dialog, kList, 0));
    EXPECT_THAT(m_Dialog.log, ElementsAre("20 SETFOCUS", "20 SELCHANGE", "20 DBLCLK"));
}

// The handler reads the state itself, so the values show what a program would see: checked after
// the click, unchecked after Space, which toggles just as a click does.
TEST_F(UserActionsTest, AutoCheckBoxTogglesBeforeItsHandlerRuns) {
    std::vector<int> seen;
    m_Dialog.OnCommand(kCheck, BN_CLICKED,
                       [&] { seen.push_back(m_Dialog.IsDlgButtonChecked(kCheck)); });
    ASSERT_TRUE(User::Click(m_Dialog, kCheck));
    ASSERT_TRUE(User::KeyPress(m_Dialog, kCheck, VK_SPACE));
    EXPECT_THAT(seen, ElementsAre(BST_CHECKED, BST_UNCHECKED));
}

// Clicking 33 clears 31 but leaves 35 in the next group and the check box 34 alone. Clicking 36
// then clears 35 and leaves 33 set, so the group's edge holds from both sides.
TEST_F(UserActionsTest, AutoRadioButtonClearsOnlyItsGroup) {
    m_Dialog.CheckDlgButton(kRadio1, BST_CHECKED);
    m_Dialog.CheckDlgButton(kRadio4, BST_CHECKED);
    m_Dialog.CheckDlgButton(kOther, BST_CHECKED);
    ASSERT_TRUE(User::Click(m_Dialog, kRadio3));
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kRadio1), BST_UNCHECKED);
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kRadio2), BST_UNCHECKED);
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kRadio3), BST_CHECKED);
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kOther), BST_CHECKED);
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kRadio4), BST_CHECKED);
    ASSERT_TRUE(User::Click(m_Dialog, kRadio5));
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kRadio4), BST_UNCHECKED);
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kRadio3), BST_CHECKED);
}

struct Unusable {
    const char* name;
    bool hide;  // else disable
};

class UnusableControlTest : public UserActionsTest,
                            public ::testing::WithParamInterface<Unusable> {};

// The log isn't cleared after the loop, so the empty log also shows that hiding or disabling the
// controls reports nothing. The last three checks prove that a refused action left no half-done
// change behind.
TEST_P(UnusableControlTest, ActionsOnItChangeNothing) {
    for (int id : {kList, kButton, kEdit, kCheck, kView}) {
        Control* control = m_Dialog.GetDlgItem(id);
        if (GetParam().hide) {
            control->ShowWindow(SW_HIDE);
        } else {
            control->EnableWindow(false);
        }
    }
    EXPECT_FALSE(User::Click(m_Dialog, kButton));
    EXPECT_FALSE(User::Click(m_Dialog, kCheck));
    EXPECT_FALSE(User::KeyPress(m_Dialog, kCheck, VK_SPACE));
    EXPECT_FALSE(User::Select(m_Dialog, kList, 0));
    EXPECT_FALSE(User::DoubleClick(m_Dialog, kList, 0));
    EXPECT_FALSE(User::Type(m_Dialog, kEdit, "12"));
    EXPECT_FALSE(User::Focus(m_Dialog, kEdit));
    EXPECT_FALSE(User::Click(m_Dialog, 999));  // no such control
    EXPECT_THAT(m_Dialog.log, IsEmpty());
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kCheck), BST_UNCHECKED);
    EXPECT_EQ(m_List->GetCurSel(), -1);
    EXPECT_EQ(m_Dialog.GetDlgItemText(kEdit), "");
}

INSTANTIATE_TEST_SUITE_P(HiddenOrDisabled, UnusableControlTest,
                         ::testing::Values(Unusable{"Hidden", true}, Unusable{"Disabled", false}),
                         test_support::CaseName());

// Eight characters against a limit of 6 leave "ab12cd", with one CHANGE for the whole text and not
// one for each character. The later KeyPress still returns true though the text stays the same, so
// its result doesn't tell whether anything was typed.
TEST_F(UserActionsTest, TypingReplacesTheTextUpToTheLimitAndNotifies) {
    m_Dialog.Item<Edit>(kEdit)->LimitText(6);
    ASSERT_TRUE(User::Type(m_Dialog, kEdit, "ab12cd34"));
    EXPECT_EQ(m_Dialog.GetDlgItemText(kEdit), "ab12cd");
    EXPECT_THAT(m_Dialog.log, ElementsAre("22 SETFOCUS", "22 CHANGE"));
    ASSERT_TRUE(User::KeyPress(m_Dialog, kEdit, 'x'));  // at the limit: nothing typed
    EXPECT_EQ(m_Dialog.GetDlgItemText(kEdit), "ab12cd");
}

// LVIS_SELECTED is 2, so "changed 0 2" means row 0 became selected and "changed 0 0" that it lost
// the selection; the mask keeps other state bits out of the text. Moving from row 0 to row 1
// reports the old row, then the new one, then the click, by which time GetNextItem already finds
// row 1.
TEST_F(UserActionsTest, ListViewSelectionNotifiesEachChangedRowThenTheClick) {
    auto* view = m_Dialog.Item<ListView>(kView);
    view->InsertColumn(0, "Fibre Channel Lun");
    view->InsertItem(0, "row0");
    view->InsertItem(1, "row1");
    std::vector<std::string> seen;
    m_Dialog.OnNotify(kView, LVN_ITEMCHANGED, [&](const Notification& n) {
        seen.push_back("changed " + std::to_string(n.item) + " " +
                       std::to_string(n.newState & LVIS_SELECTED));
    });
    m_Dialog.OnNotify(kView, NM_CLICK, [&](const Notification&) {
        seen.push_back("click, selected " + std::to_string(view->GetNextItem(-1, LVNI_SELECTED)));
    });
    ASSERT_TRUE(User::Select(m_Dialog, kView, 0));
    ASSERT_TRUE(User::Select(m_Dialog, kView, 1));
    EXPECT_THAT(seen, ElementsAre("changed 0 2", "click, selected 0", "changed 0 0", "changed 1 2",
                                  "click, selected 1"));
}

// A list that wants the keys: Space handled here (posting a double click),
// every other key left to the list.
class KeyedDialog : public RecordingDialog {
  public:
    // LBS_NOTIFY is named again because the extra argument replaces List's default.
    KeyedDialog()
        : RecordingDialog(TemplateBuilder(601, "Keys")
                              .List(kList, LBS_NOTIFY | LBS_WANTKEYBOARDINPUT)
                              .DefPush(IDOK, "OK")
                              .Build()) {
        RecordList(kList);
    }
    // Returning -1 lets the list do its usual work for the key, and -2 tells it that the key is
    // dealt with. The command is posted, not sent, so "posted" reaches the log before the double
    // click does.
    int VKeyToItem(int listId, int key, int caretIndex) override {
        log.push_back("VKeyToItem " + std::to_string(listId) + " " + std::to_string(key) + " " +
                      std::to_string(caretIndex));
        if (key != VK_SPACE) return -1;
        PostCommand(kList, LBN_DBLCLK);
        log.push_back("posted");
        return -2;
    }
};

// 40 is VK_DOWN and 32 is VK_SPACE. Both Down keys report caret 0, because the first one selects
// row 0 from no selection and the second moves on to row 1. Space then reports caret 1 and leaves
// the selection there, with no SELCHANGE.
TEST(UserKeys, ListThatWantsKeysAsksTheDialogFirst) {
    ScriptedBackend script;
    // Declared before the dialog, so the script and its scope outlive it.
    BackendScope scope(script);
    KeyedDialog dialog;
    ASSERT_TRUE(dialog.Create());
    auto* list = dialog.Item<ListBox>(kList);
    for (const char* text : {"Bus0Slot3", "Bus1Slot4", "Bus2Slot1"}) list->AddString(text);
    dialog.log.clear();
    ASSERT_TRUE(User::KeyPress(dialog, kList, VK_DOWN));
    ASSERT_TRUE(User::KeyPress(dialog, kList, VK_DOWN));
    ASSERT_TRUE(User::KeyPress(dialog, kList, VK_SPACE));
    EXPECT_THAT(dialog.log,
                ElementsAre("VKeyToItem 20 40 0", "20 SELCHANGE", "VKeyToItem 20 40 0",
                            "20 SELCHANGE", "VKeyToItem 20 32 1", "posted", "20 DBLCLK"));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_THAT(script.Verify(), IsEmpty());
}

}  // namespace
}  // namespace dlg::test
