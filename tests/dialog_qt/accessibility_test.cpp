// What a screen reader gets of the lists: Qt's accessibility interfaces,
// which it hands to the desktop's bus, give each row's text and state.
#include <QAccessible>
#include <QAccessibleTableInterface>

#include "platform/dialog/list_box.h"
#include "platform/dialog/list_view.h"
#include "tests/dialog_qt/qt_fixture.h"
#include "tests/support/rc_dialog.h"

namespace dlg::qt::test {
namespace {

// Changes a list box and a report view through the dialog framework, then reads the same rows back
// through Qt's accessibility tables. The fixture creates the window before each test and destroys
// it afterwards; Table finds a control's table, and the cell helpers read text and selection from
// it. Each test makes all its changes before it asks for a cell. These ids must match the numbers
// in the fixture's resource text.
constexpr int kList = 1, kReport = 2;

class ListAccessibilityTest : public QtFixture {
  protected:
    ListAccessibilityTest()
        : m_Dialog(test_support::DialogFromRc(R"(
512 DIALOGEX 0, 0, 240, 160
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "", 1, "LISTBOX", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, 7, 7, 100, 60
    CONTROL "", 2, "SysListView32", LVS_REPORT | LVS_SINGLESEL | WS_TABSTOP, 115, 7, 120, 60
END
)")) {}
    // Without a screen reader on the bus Qt keeps the cells it made once
    // as they were: each test asks only after its changes.
    void SetUp() override { ASSERT_TRUE(m_Dialog.Create()); }
    // Runs even when an ASSERT has left the test early, so the window is gone before m_Dialog is
    // destroyed.
    void TearDown() override { m_Dialog.DestroyWindow(); }

    // Qt owns the interfaces, so callers must not delete them. Null means no interface or no
    // table, and the tests assert on it before use.
    QAccessibleTableInterface* Table(int id) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(WidgetOf(m_Dialog, id));
        return list != nullptr ? list->tableInterface() : nullptr;
    }
    static QString CellText(QAccessibleTableInterface& table, int row, int column) {
        QAccessibleInterface* cell = table.cellAt(row, column);
        return cell != nullptr ? cell->text(QAccessible::Name) : QString("(no cell)");
    }
    // A missing cell counts as not selected, so check the row's text too, as the tests do.
    static bool CellSelected(QAccessibleTableInterface& table, int row) {
        QAccessibleInterface* cell = table.cellAt(row, 0);
        return cell != nullptr && cell->state().selected;
    }

    Dialog m_Dialog;
};

// Inserting at 1 gives 000001 to 000004; deleting row 0 then leaves 000002 first, so SetCurSel(1)
// selects 000003.
TEST_F(ListAccessibilityTest, AListBoxGivesEachRowsTextAndTheSelection) {
    auto* list = m_Dialog.Item<ListBox>(kList);
    for (const char* text : {"000001", "000003", "000004"}) list->AddString(text);
    list->InsertString(1, "000002");
    list->DeleteString(0);
    list->SetCurSel(1);
    QAccessibleTableInterface* table = Table(kList);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(WidgetOf(m_Dialog, kList))->role(),
              QAccessible::List);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(CellText(*table, 0, 0), "000002");
    EXPECT_EQ(CellText(*table, 1, 0), "000003");
    EXPECT_EQ(CellText(*table, 2, 0), "000004");
    EXPECT_FALSE(CellSelected(*table, 0));
    EXPECT_TRUE(CellSelected(*table, 1));
}

TEST_F(ListAccessibilityTest, AReportViewGivesItsHeadingsAndEachCell) {
    auto* report = m_Dialog.Item<ListView>(kReport);
    report->InsertColumn(0, "Fibre Channel Lun", LVCFMT_LEFT, 100);
    report->InsertColumn(1, "Inquiry Data", LVCFMT_LEFT, 100);
    report->InsertItem(0, "0001000000000000");
    report->SetItemText(0, 1, "EXAMPLE DISK");
    // The second LVIS_SELECTED is the mask, so no other state bit of the row changes.
    report->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    QAccessibleTableInterface* table = Table(kReport);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    ASSERT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->columnDescription(0), "Fibre Channel Lun");
    EXPECT_EQ(table->columnDescription(1), "Inquiry Data");
    EXPECT_EQ(CellText(*table, 0, 0), "0001000000000000");
    EXPECT_EQ(CellText(*table, 0, 1), "EXAMPLE DISK");
    EXPECT_TRUE(CellSelected(*table, 0));
}

}  // namespace
}  // namespace dlg::qt::test
