// "MAP LUN" as a window: a click on a row of the list view moves the NT LUN
// combo box to the row's single-level LUN, until the user picks one there.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include "platform/dialog/backend.h"
#include "platform/dialog/qt/dialog_view.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/templates.h"
#include "resources/resource.h"
#include "tests/support/item_view_rows.h"
#include "ui/select_lun.h"

namespace {

// Runs the LUN dialog in a Qt window and clicks through it. The fixture installs a Qt backend for
// its lifetime; the test prepares a dialog with three LUNs and registers a callback that plays the
// user once DoModal has shown the window. The callback must end the dialog, since DoModal returns
// only then.
class SelectLunViewTest : public ::testing::Test {
  protected:
    SelectLunViewTest() : m_Scope(m_Backend) { dlg::UseTemplates(&dlg::Resources()); }
    // Widgets handed to deleteLater are destroyed here, while the backend and scope members still
    // exist.
    ~SelectLunViewTest() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared before m_Scope, which is built from it and must be destroyed first.
    dlg::qt::QtBackend m_Backend{&dlg::Resources()};
    dlg::BackendScope m_Scope;
};

TEST_F(SelectLunViewTest, RowClicksMoveTheComboBoxUntilTheUserChangesIt) {
    // The second byte carries the LUN: 0x00050000 gives 5 and 0x00070000 gives 7, the numbers
    // expected in the combo box below.
    const LunTable luns = {{0x00000000, 0, "PELMAR  QX DISK         1.00", false},
                           {0x00050000, 0, "PELMAR  QX DISK         1.00", false},
                           {0x00070000, 0, std::nullopt, false}};
    UsedNtLuns used;
    SelectLunResult result;
    SelectLun dialog(luns);
    dialog.Prepare(std::nullopt, -1, used, result);
    m_Backend.OnModalShown([&](dlg::Dialog& d) {
        dlg::qt::DialogView* view = dlg::qt::FindView(d);
        auto* rows = qobject_cast<QAbstractItemView*>(view->WidgetFor(IDC_LUN_LIST));
        auto* ntLun = qobject_cast<QComboBox*>(view->WidgetFor(IDC_NT_LUN));
        ASSERT_NE(rows, nullptr);
        ASSERT_NE(ntLun, nullptr);
        view->Window()->activateWindow();
        auto clickRow = [&](int row) {
            QRect rect = test_support::RowRect(*rows, row);
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rect.center());
        };
        ASSERT_EQ(test_support::RowCount(*rows), 3);
        EXPECT_EQ(test_support::Heading(*rows, 0), "Fibre Channel Lun");
        EXPECT_EQ(test_support::Heading(*rows, 1), "Inquiry Data");
        EXPECT_EQ(ntLun->currentText(), "0");

        clickRow(1);
        EXPECT_TRUE(test_support::RowSelected(*rows, 1));
        EXPECT_EQ(ntLun->currentText(), "5");
        clickRow(2);
        EXPECT_EQ(ntLun->currentText(), "7");
        // The box has moved twice by now, but changes caused by a row click do not count as the
        // user's pick.
        EXPECT_FALSE(dialog.m_NtLunSelected);

        QTest::keyClick(ntLun, Qt::Key_Down);  // the user's own pick
        EXPECT_EQ(ntLun->currentText(), "8");
        EXPECT_TRUE(dialog.m_NtLunSelected);
        // The row is still selected, but the box keeps 8 instead of going to 5.
        clickRow(1);
        EXPECT_TRUE(test_support::RowSelected(*rows, 1));
        EXPECT_EQ(ntLun->currentText(), "8");
        d.EndDialog(dlg::IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), dlg::IDCANCEL);
    EXPECT_FALSE(used.any());
}

}  // namespace
