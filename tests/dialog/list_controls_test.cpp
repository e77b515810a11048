// List box, combo box and list view models: order, find, selection, and no
// notification for what code does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/combo_box.h"
#include "platform/dialog/edit.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/list_view.h"
#include "tests/dialog/dialog_fixture.h"
#include "tests/dialog/template_builder.h"
#include "tests/support/recording_dialog.h"

namespace dlg::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the list box, combo box and list view of one modeless dialog through their own methods,
// with no user actions. The fixture creates the dialog and records notifications in a log that it
// empties before each test body, so whatever the log holds later was caused by the test's own
// calls. The tests check the returned indexes and error values as well as the contents, since
// callers depend on both.
constexpr int kSorted = 10, kPlain = 11, kCombo = 12, kView = 13, kEdit = 14;

// Holds a sorted and an unsorted list side by side, so that one test can compare how the same call
// treats both.
class ListControlsTest : public DialogTest {
  protected:
    ListControlsTest()
        : m_Dialog(TemplateBuilder(500, "Lists")
                       .List(kSorted, LBS_NOTIFY | LBS_SORT)
                       .List(kPlain, LBS_NOTIFY | LBS_USETABSTOPS)
                       .Combo(kCombo)
                       .View(kView)
                       .EditBox(kEdit)
                       .Build()) {
        m_Dialog.RecordList(kSorted);
        m_Dialog.RecordList(kPlain);
        m_Dialog.RecordEdit(kEdit);
        m_Dialog.Record(kCombo, CBN_SELCHANGE, "combo SELCHANGE");
        m_Dialog.Record(kView, LVN_ITEMCHANGED, "view ITEMCHANGED");
        // The recorders are set up before this call and the control pointers are fetched after it.
        // The base fixture has already put its backend in place by now.
        EXPECT_TRUE(m_Dialog.Create());
        m_Dialog.log.clear();  // the focus given at creation
        m_Sorted = m_Dialog.Item<ListBox>(kSorted);
        m_Plain = m_Dialog.Item<ListBox>(kPlain);
        m_Combo = m_Dialog.Item<ComboBox>(kCombo);
        m_View = m_Dialog.Item<ListView>(kView);
    }

    // Reads through GetText, so on a list with rows made on demand this would call the row
    // function for each of them.
    static std::vector<std::string> Texts(const ListBox& list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetText(i));
        return texts;
    }

    // Owns the controls that the pointers below refer to. As a member of the derived class it is
    // destroyed before the backend in the base.
    RecordingDialog m_Dialog;
    ListBox* m_Sorted = nullptr;
    ListBox* m_Plain = nullptr;
    ComboBox* m_Combo = nullptr;
    ListView* m_View = nullptr;
};

// Texts that differ only in case count as equal, and a new one goes after those already there.
// "ALPHA" therefore lands behind "Alpha" and "alpha", at index 5 and before "beta".
TEST_F(ListControlsTest, SortedListInsertsInCaseInsensitiveOrder) {
    for (const char* text : {"000010", "00000F", "beta", "Alpha", "000010", "alpha"})
        m_Sorted->AddString(text);
    EXPECT_THAT(Texts(*m_Sorted),
                ElementsAre("00000F", "000010", "000010", "Alpha", "alpha", "beta"));
    // The returned index is the sorted place; InsertString does not sort.
    EXPECT_EQ(m_Sorted->AddString("ALPHA"), 5);
    EXPECT_EQ(m_Sorted->InsertString(0, "zzz"), 0);
    EXPECT_EQ(m_Sorted->GetText(0), "zzz");
}

// The selection belongs to the item and not to its index. The selected "alpha" starts at 1, and
// "0", "00000F" and the second "000010" go in before it, which moves it to 4.
TEST_F(ListControlsTest, AddingManyAtOnceOrdersAsOneAfterAnotherAndKeepsTheSelectedItem) {
    for (const char* text : {"alpha", "000010"}) m_Sorted->AddString(text);
    m_Sorted->SetCurSel(1);  // "alpha"
    // Each goes after the equal texts listed before it, as AddString would put it.
    m_Sorted->AddStrings(
        std::vector<std::string>{"beta", "000010", "00000F", "Alpha", "alpha", "ALPHA", "0"});
    EXPECT_THAT(Texts(*m_Sorted), ElementsAre("0", "00000F", "000010", "000010", "alpha", "Alpha",
                                              "alpha", "ALPHA", "beta"));
    EXPECT_EQ(m_Sorted->GetCurSel(), 4);  // the "alpha" selected before: first of the equal ones

    m_Plain->AddString("b");
    m_Plain->AddStrings(std::vector<std::string>{"c", "a"});
    EXPECT_THAT(Texts(*m_Plain), ElementsAre("b", "c", "a"));
    EXPECT_THAT(m_Dialog.log, IsEmpty());  // code changes notify nobody
}

// An index past the end is refused and not clamped: with four items, InsertString at 9 returns
// LB_ERR and adds nothing.
TEST_F(ListControlsTest, UnsortedListKeepsInsertionOrder) {
    for (const char* text : {"b", "a", "c"}) m_Plain->AddString(text);
    EXPECT_EQ(m_Plain->InsertString(1, "x"), 1);
    EXPECT_EQ(m_Plain->InsertString(9, "y"), LB_ERR);
    EXPECT_THAT(Texts(*m_Plain), ElementsAre("b", "x", "a", "c"));
}

// The same three texts go to both lists, and only the one with LBS_SORT reorders them. Appending
// leaves the selection on the first item.
TEST_F(ListControlsTest, AddStringsAppendsInOrderOrSortsEach) {
    m_Plain->AddString("first");
    m_Plain->SetCurSel(0);
    const std::vector<std::string> texts = {"c", "a", "b"};
    m_Plain->AddStrings(texts);
    m_Sorted->AddStrings(texts);
    EXPECT_THAT(Texts(*m_Plain), ElementsAre("first", "c", "a", "b"));
    EXPECT_EQ(m_Plain->GetCurSel(), 0);
    EXPECT_THAT(Texts(*m_Sorted), ElementsAre("a", "b", "c"));
}

// SetRows replaces the old contents and drops the selection. The function records each row it is
// asked for, which shows when rows are really made.
TEST_F(ListControlsTest, RowsMadeOnDemandReadFindAndTurnIntoItemsOnAChange) {
    std::vector<int> made;
    const std::vector<std::string> rows = {"000A", "000B", "00C0"};
    m_Sorted->AddString("gone");
    m_Sorted->SetCurSel(0);
    m_Sorted->SetRows(3, [&](int row) {
        made.push_back(row);
        return rows[size_t(row)];
    });
    EXPECT_EQ(m_Sorted->GetCurSel(), LB_ERR);
    EXPECT_EQ(m_Sorted->GetCount(), 3);
    EXPECT_THAT(made, IsEmpty());  // nothing is made until read
    EXPECT_EQ(m_Sorted->GetText(1), "000B");
    EXPECT_EQ(m_Sorted->GetTextLen(2), 4);
    EXPECT_EQ(m_Sorted->GetItemData(0), 0);
    EXPECT_EQ(m_Sorted->FindStringExact(-1, "00c0"), 2);
    EXPECT_EQ(m_Sorted->SelectString(-1, "000b"), 1);

    // A change keeps every row as an item where it stood, then sorts the new one in.
    EXPECT_EQ(m_Sorted->AddString("000AA"), 1);
    // Emptied because the reads above and the change to items have called the row function. From
    // here on the texts are stored, so reading them must not call it again.
    made.clear();
    EXPECT_THAT(Texts(*m_Sorted), ElementsAre("000A", "000AA", "000B", "00C0"));
    EXPECT_THAT(made, IsEmpty());
    EXPECT_EQ(m_Sorted->GetText(m_Sorted->GetCurSel()), "000B");
    EXPECT_THAT(m_Dialog.log, IsEmpty());
}

// The search begins after the given index, so -1 starts at the top. " 1" finds nothing although it
// begins " 12", and leading blanks count as part of the text.
TEST_F(ListControlsTest, FindStringExactMatchesWholeTextWithoutCaseAndWraps) {
    for (const char* text : {"  3", " 12", "  5", " 12"}) m_Plain->AddString(text);
    EXPECT_EQ(m_Plain->FindStringExact(-1, " 12"), 1);
    EXPECT_EQ(m_Plain->FindStringExact(1, " 12"), 3);  // search starts after start
    EXPECT_EQ(m_Plain->FindStringExact(3, " 12"), 1);  // and wraps round
    EXPECT_EQ(m_Plain->FindStringExact(-1, " 1"), LB_ERR);
    m_Sorted->AddString("Present");
    EXPECT_EQ(m_Sorted->FindStringExact(-1, "PRESENT"), 0);
}

// A prefix is enough here: "5" finds itself at 1 and then, starting after 1, finds "50" at 2. A
// failed search leaves the selection alone, unlike a failed SetCurSel.
TEST_F(ListControlsTest, SelectStringSelectsByPrefixFromStartAndKeepsSelectionWhenNotFound) {
    for (const char* text : {"1", "5", "50", "51", "6"}) m_Plain->AddString(text);
    EXPECT_EQ(m_Plain->SelectString(-1, "5"), 1);
    EXPECT_EQ(m_Plain->SelectString(1, "5"), 2);
    EXPECT_EQ(m_Plain->GetCurSel(), 2);
    EXPECT_EQ(m_Plain->SelectString(-1, "7"), LB_ERR);
    EXPECT_EQ(m_Plain->GetCurSel(), 2);
    EXPECT_EQ(m_Combo->AddString("Deleted"), 0);
    EXPECT_EQ(m_Combo->SelectString(-1, "del"), 0);
    EXPECT_EQ(m_Combo->GetWindowText(), "Deleted");
}

// SetCurSel(-1) is the way to clear the selection and still returns LB_ERR, so that result does
// not always mean a mistake.
TEST_F(ListControlsTest, SetCurSelOutOfRangeClearsTheSelectionAndFails) {
    m_Plain->AddString("a");
    m_Plain->AddString("b");
    EXPECT_EQ(m_Plain->SetCurSel(1), 1);
    EXPECT_EQ(m_Plain->SetCurSel(2), LB_ERR);
    EXPECT_EQ(m_Plain->GetCurSel(), -1);
    EXPECT_EQ(m_Plain->SetCurSel(0), 0);
    EXPECT_EQ(m_Plain->SetCurSel(-1), LB_ERR);
    EXPECT_EQ(m_Plain->GetCurSel(), -1);
    ListBox* empty = m_Sorted;
    EXPECT_EQ(empty->SetCurSel(0), LB_ERR);
}

// DeleteString returns how many items are left, 3 and then 2. Deleting the selected item clears
// the selection and does not move it to a neighbour.
TEST_F(ListControlsTest, SelectionFollowsItsItemWhenOthersComeAndGo) {
    for (const char* text : {"a", "b", "c"}) m_Plain->AddString(text);
    m_Plain->SetCurSel(1);
    m_Plain->InsertString(0, "first");
    EXPECT_EQ(m_Plain->GetText(m_Plain->GetCurSel()), "b");
    EXPECT_EQ(m_Plain->DeleteString(0), 3);
    EXPECT_EQ(m_Plain->GetText(m_Plain->GetCurSel()), "b");
    EXPECT_EQ(m_Plain->DeleteString(1), 2);  // the selected item goes
    EXPECT_EQ(m_Plain->GetCurSel(), -1);
    EXPECT_EQ(m_Plain->DeleteString(5), LB_ERR);
}

// GetItemData reports a bad index as LB_ERR, which is -1, so stored data of -1 could not be told
// apart from it. GetText with a bad index leaves the caller's string as it was.
TEST_F(ListControlsTest, ItemDataAndTextLengths) {
    m_Plain->AddString("abc");
    EXPECT_EQ(m_Plain->SetItemData(0, 77), LB_OKAY);
    EXPECT_EQ(m_Plain->GetItemData(0), 77);
    EXPECT_EQ(m_Plain->GetItemData(1), LB_ERR);
    EXPECT_EQ(m_Plain->GetTextLen(0), 3);
    EXPECT_EQ(m_Plain->GetTextLen(1), LB_ERR);
    std::string text = "untouched";
    EXPECT_EQ(m_Plain->GetText(4, text), LB_ERR);
    EXPECT_EQ(text, "untouched");
}

// Calls each kind of change on controls whose notifications are recorded. Handlers that must also
// run after a change by code have to be called by that code.
TEST_F(ListControlsTest, ChangesMadeByCodeRaiseNoNotification) {
    m_Plain->AddString("a");
    m_Plain->AddString("b");
    m_Plain->SetCurSel(1);
    m_Plain->SelectString(-1, "a");
    m_Plain->DeleteString(0);
    m_Plain->ResetContent();
    m_Combo->AddString("0");
    m_Combo->SetCurSel(0);
    m_View->InsertColumn(0, "Fibre Channel Lun", LVCFMT_LEFT, 160);
    m_View->InsertItem(0, "0000000000000000");
    m_View->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_THAT(m_Dialog.log, IsEmpty());
}

// Edit boxes are the exception to the silence of the lists: each SetWindowText or SetDlgItemText
// raises a change, even when the text stays "12". A change handler that sets its own text would
// therefore be entered again.
TEST_F(ListControlsTest, SettingAnEditsTextByCodeRaisesChangeEvenWhenEqual) {
    m_Dialog.SetDlgItemText(kEdit, "12");
    m_Dialog.Item<Edit>(kEdit)->SetWindowText("12");
    EXPECT_THAT(m_Dialog.log, ElementsAre("14 CHANGE", "14 CHANGE"));
    EXPECT_EQ(m_Dialog.GetDlgItemText(kEdit), "12");
}

// With nothing selected the text is empty, even when the list has items. An index out of range
// clears the selection, as in a list box.
TEST_F(ListControlsTest, ComboBoxTextIsItsSelection) {
    for (const char* text : {"0", "1", "2"}) m_Combo->AddString(text);
    EXPECT_EQ(m_Combo->GetWindowText(), "");
    EXPECT_EQ(m_Combo->FindStringExact(-1, "2"), 2);
    m_Combo->SetCurSel(1);
    EXPECT_EQ(m_Combo->GetWindowText(), "1");
    EXPECT_EQ(m_Combo->SetCurSel(7), CB_ERR);
    EXPECT_EQ(m_Combo->GetCurSel(), -1);
}

// InsertItem at 5 with one row present appends at 1, where a list box would refuse the index.
// Columns do not grow on demand, so text for column 2 is refused. Selecting row 1 takes the
// selection from row 0, and DeleteAllItems keeps the columns.
TEST_F(ListControlsTest, ListViewRowsColumnsAndSingleSelection) {
    EXPECT_EQ(m_View->InsertColumn(0, "Fibre Channel Lun", LVCFMT_LEFT, 160), 0);
    EXPECT_EQ(m_View->InsertColumn(1, "Inquiry Data", LVCFMT_LEFT, 200), 1);
    EXPECT_EQ(m_View->InsertItem(0, "a"), 0);
    EXPECT_EQ(m_View->InsertItem(5, "b"), 1);
    EXPECT_TRUE(m_View->SetItemText(1, 1, "VENDOR"));
    EXPECT_FALSE(m_View->SetItemText(1, 2, "no such column"));
    EXPECT_EQ(m_View->GetItemText(1, 1), "VENDOR");
    EXPECT_EQ(m_View->GetItemText(0, 1), "");
    EXPECT_EQ(m_View->GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(m_View->GetNextItem(-1, LVNI_ALL), 0);
    m_View->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    m_View->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(m_View->GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(m_View->GetSelectedCount(), 1);
    EXPECT_TRUE(m_View->DeleteAllItems());
    EXPECT_EQ(m_View->GetItemCount(), 0);
    EXPECT_EQ(m_View->Columns()[1].width, 200);
}

}  // namespace
}  // namespace dlg::test
