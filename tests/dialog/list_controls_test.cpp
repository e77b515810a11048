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

constexpr int kSorted = 10, kPlain = 11, kCombo = 12, kView = 13, kEdit = 14;

class ListControlsTest : public DialogTest {
  protected:
    ListControlsTest()
        : dialog(TemplateBuilder(500, "Lists")
                     .List(kSorted, LBS_NOTIFY | LBS_SORT)
                     .List(kPlain, LBS_NOTIFY | LBS_USETABSTOPS)
                     .Combo(kCombo)
                     .View(kView)
                     .EditBox(kEdit)
                     .Build()) {
        dialog.RecordList(kSorted);
        dialog.RecordList(kPlain);
        dialog.RecordEdit(kEdit);
        dialog.Record(kCombo, CBN_SELCHANGE, "combo SELCHANGE");
        dialog.Record(kView, LVN_ITEMCHANGED, "view ITEMCHANGED");
        EXPECT_TRUE(dialog.Create());
        dialog.log.clear();  // the focus given at creation
        sorted = dialog.Item<ListBox>(kSorted);
        plain = dialog.Item<ListBox>(kPlain);
        combo = dialog.Item<ComboBox>(kCombo);
        view = dialog.Item<ListView>(kView);
    }

    static std::vector<std::string> Texts(const ListBox& list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetText(i));
        return texts;
    }

    RecordingDialog dialog;
    ListBox* sorted = nullptr;
    ListBox* plain = nullptr;
    ComboBox* combo = nullptr;
    ListView* view = nullptr;
};

TEST_F(ListControlsTest, SortedListInsertsInCaseInsensitiveOrder) {
    for (const char* text : {"000010", "00000F", "beta", "Alpha", "000010", "alpha"})
        sorted->AddString(text);
    EXPECT_THAT(Texts(*sorted),
                ElementsAre("00000F", "000010", "000010", "Alpha", "alpha", "beta"));
    // The returned index is the sorted place; InsertString does not sort.
    EXPECT_EQ(sorted->AddString("ALPHA"), 5);
    EXPECT_EQ(sorted->InsertString(0, "zzz"), 0);
    EXPECT_EQ(sorted->GetText(0), "zzz");
}

TEST_F(ListControlsTest, AddingManyAtOnceOrdersAsOneAfterAnotherAndKeepsTheSelectedItem) {
    for (const char* text : {"alpha", "000010"}) sorted->AddString(text);
    sorted->SetCurSel(1);  // "alpha"
    // Each goes after the equal texts listed before it, as AddString would put it.
    sorted->AddStrings(
        std::vector<std::string>{"beta", "000010", "00000F", "Alpha", "alpha", "ALPHA", "0"});
    EXPECT_THAT(Texts(*sorted), ElementsAre("0", "00000F", "000010", "000010", "alpha", "Alpha",
                                            "alpha", "ALPHA", "beta"));
    EXPECT_EQ(sorted->GetCurSel(), 4);  // the "alpha" selected before: first of the equal ones

    plain->AddString("b");
    plain->AddStrings(std::vector<std::string>{"c", "a"});
    EXPECT_THAT(Texts(*plain), ElementsAre("b", "c", "a"));
    EXPECT_THAT(dialog.log, IsEmpty());  // code changes notify nobody
}

TEST_F(ListControlsTest, UnsortedListKeepsInsertionOrder) {
    for (const char* text : {"b", "a", "c"}) plain->AddString(text);
    EXPECT_EQ(plain->InsertString(1, "x"), 1);
    EXPECT_EQ(plain->InsertString(9, "y"), LB_ERR);
    EXPECT_THAT(Texts(*plain), ElementsAre("b", "x", "a", "c"));
}

TEST_F(ListControlsTest, AddStringsAppendsInOrderOrSortsEach) {
    plain->AddString("first");
    plain->SetCurSel(0);
    const std::vector<std::string> texts = {"c", "a", "b"};
    plain->AddStrings(texts);
    sorted->AddStrings(texts);
    EXPECT_THAT(Texts(*plain), ElementsAre("first", "c", "a", "b"));
    EXPECT_EQ(plain->GetCurSel(), 0);
    EXPECT_THAT(Texts(*sorted), ElementsAre("a", "b", "c"));
}

TEST_F(ListControlsTest, RowsMadeOnDemandReadFindAndTurnIntoItemsOnAChange) {
    std::vector<int> made;
    const std::vector<std::string> rows = {"000A", "000B", "00C0"};
    sorted->AddString("gone");
    sorted->SetCurSel(0);
    sorted->SetRows(3, [&](int row) {
        made.push_back(row);
        return rows[size_t(row)];
    });
    EXPECT_EQ(sorted->GetCurSel(), LB_ERR);
    EXPECT_EQ(sorted->GetCount(), 3);
    EXPECT_THAT(made, IsEmpty());  // nothing is made until read
    EXPECT_EQ(sorted->GetText(1), "000B");
    EXPECT_EQ(sorted->GetTextLen(2), 4);
    EXPECT_EQ(sorted->GetItemData(0), 0);
    EXPECT_EQ(sorted->FindStringExact(-1, "00c0"), 2);
    EXPECT_EQ(sorted->SelectString(-1, "000b"), 1);

    // A change keeps every row as an item where it stood, then sorts the new one in.
    EXPECT_EQ(sorted->AddString("000AA"), 1);
    made.clear();
    EXPECT_THAT(Texts(*sorted), ElementsAre("000A", "000AA", "000B", "00C0"));
    EXPECT_THAT(made, IsEmpty());
    EXPECT_EQ(sorted->GetText(sorted->GetCurSel()), "000B");
    EXPECT_THAT(dialog.log, IsEmpty());
}

TEST_F(ListControlsTest, FindStringExactMatchesWholeTextWithoutCaseAndWraps) {
    for (const char* text : {"  3", " 12", "  5", " 12"}) plain->AddString(text);
    EXPECT_EQ(plain->FindStringExact(-1, " 12"), 1);
    EXPECT_EQ(plain->FindStringExact(1, " 12"), 3);  // search starts after start
    EXPECT_EQ(plain->FindStringExact(3, " 12"), 1);  // and wraps round
    EXPECT_EQ(plain->FindStringExact(-1, " 1"), LB_ERR);
    sorted->AddString("Present");
    EXPECT_EQ(sorted->FindStringExact(-1, "PRESENT"), 0);
}

TEST_F(ListControlsTest, SelectStringSelectsByPrefixFromStartAndKeepsSelectionWhenNotFound) {
    for (const char* text : {"1", "5", "50", "51", "6"}) plain->AddString(text);
    EXPECT_EQ(plain->SelectString(-1, "5"), 1);
    EXPECT_EQ(plain->SelectString(1, "5"), 2);
    EXPECT_EQ(plain->GetCurSel(), 2);
    EXPECT_EQ(plain->SelectString(-1, "7"), LB_ERR);
    EXPECT_EQ(plain->GetCurSel(), 2);
    EXPECT_EQ(combo->AddString("Deleted"), 0);
    EXPECT_EQ(combo->SelectString(-1, "del"), 0);
    EXPECT_EQ(combo->GetWindowText(), "Deleted");
}

TEST_F(ListControlsTest, SetCurSelOutOfRangeClearsTheSelectionAndFails) {
    plain->AddString("a");
    plain->AddString("b");
    EXPECT_EQ(plain->SetCurSel(1), 1);
    EXPECT_EQ(plain->SetCurSel(2), LB_ERR);
    EXPECT_EQ(plain->GetCurSel(), -1);
    EXPECT_EQ(plain->SetCurSel(0), 0);
    EXPECT_EQ(plain->SetCurSel(-1), LB_ERR);
    EXPECT_EQ(plain->GetCurSel(), -1);
    ListBox* empty = sorted;
    EXPECT_EQ(empty->SetCurSel(0), LB_ERR);
}

TEST_F(ListControlsTest, SelectionFollowsItsItemWhenOthersComeAndGo) {
    for (const char* text : {"a", "b", "c"}) plain->AddString(text);
    plain->SetCurSel(1);
    plain->InsertString(0, "first");
    EXPECT_EQ(plain->GetText(plain->GetCurSel()), "b");
    EXPECT_EQ(plain->DeleteString(0), 3);
    EXPECT_EQ(plain->GetText(plain->GetCurSel()), "b");
    EXPECT_EQ(plain->DeleteString(1), 2);  // the selected item goes
    EXPECT_EQ(plain->GetCurSel(), -1);
    EXPECT_EQ(plain->DeleteString(5), LB_ERR);
}

TEST_F(ListControlsTest, ItemDataAndTextLengths) {
    plain->AddString("abc");
    EXPECT_EQ(plain->SetItemData(0, 77), LB_OKAY);
    EXPECT_EQ(plain->GetItemData(0), 77);
    EXPECT_EQ(plain->GetItemData(1), LB_ERR);
    EXPECT_EQ(plain->GetTextLen(0), 3);
    EXPECT_EQ(plain->GetTextLen(1), LB_ERR);
    std::string text = "untouched";
    EXPECT_EQ(plain->GetText(4, text), LB_ERR);
    EXPECT_EQ(text, "untouched");
}

TEST_F(ListControlsTest, ChangesMadeByCodeRaiseNoNotification) {
    plain->AddString("a");
    plain->AddString("b");
    plain->SetCurSel(1);
    plain->SelectString(-1, "a");
    plain->DeleteString(0);
    plain->ResetContent();
    combo->AddString("0");
    combo->SetCurSel(0);
    view->InsertColumn(0, "Fibre Channel Lun", LVCFMT_LEFT, 160);
    view->InsertItem(0, "0000000000000000");
    view->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_THAT(dialog.log, IsEmpty());
}

TEST_F(ListControlsTest, SettingAnEditsTextByCodeRaisesChangeEvenWhenEqual) {
    dialog.SetDlgItemText(kEdit, "12");
    dialog.Item<Edit>(kEdit)->SetWindowText("12");
    EXPECT_THAT(dialog.log, ElementsAre("14 CHANGE", "14 CHANGE"));
    EXPECT_EQ(dialog.GetDlgItemText(kEdit), "12");
}

TEST_F(ListControlsTest, ComboBoxTextIsItsSelection) {
    for (const char* text : {"0", "1", "2"}) combo->AddString(text);
    EXPECT_EQ(combo->GetWindowText(), "");
    EXPECT_EQ(combo->FindStringExact(-1, "2"), 2);
    combo->SetCurSel(1);
    EXPECT_EQ(combo->GetWindowText(), "1");
    EXPECT_EQ(combo->SetCurSel(7), CB_ERR);
    EXPECT_EQ(combo->GetCurSel(), -1);
}

TEST_F(ListControlsTest, ListViewRowsColumnsAndSingleSelection) {
    EXPECT_EQ(view->InsertColumn(0, "Fibre Channel Lun", LVCFMT_LEFT, 160), 0);
    EXPECT_EQ(view->InsertColumn(1, "Inquiry Data", LVCFMT_LEFT, 200), 1);
    EXPECT_EQ(view->InsertItem(0, "a"), 0);
    EXPECT_EQ(view->InsertItem(5, "b"), 1);
    EXPECT_TRUE(view->SetItemText(1, 1, "VENDOR"));
    EXPECT_FALSE(view->SetItemText(1, 2, "no such column"));
    EXPECT_EQ(view->GetItemText(1, 1), "VENDOR");
    EXPECT_EQ(view->GetItemText(0, 1), "");
    EXPECT_EQ(view->GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(view->GetNextItem(-1, LVNI_ALL), 0);
    view->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    view->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(view->GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(view->GetSelectedCount(), 1);
    EXPECT_TRUE(view->DeleteAllItems());
    EXPECT_EQ(view->GetItemCount(), 0);
    EXPECT_EQ(view->Columns()[1].width, 200);
}

}  // namespace
}  // namespace dlg::test
