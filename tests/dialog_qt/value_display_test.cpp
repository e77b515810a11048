// How values show in their controls: a number wider than its edit shows its
// start on every load, and a drop-down's list opens below its field within
// the template's height.
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog/combo_box.h"
#include "tests/dialog_qt/qt_fixture.h"
#include "tests/support/rc_dialog.h"

namespace dlg::qt::test {
namespace {

// Checks what a person would see in an edit and a drop-down after code changes their models. The
// fixture opens one dialog from a script; the tests change it through the dialog classes and read
// the outcome from the Qt widgets, as a picture where the scroll position matters and as text and
// index elsewhere. These ids must match the ones in the script.
constexpr int kEdit = 1, kCombo = 2, kList = 3;
// The height given to the COMBOBOX in the script, in dialog units; it covers the field and the
// opened list together.
constexpr int kComboUnits = 120;

class ValueDisplayTest : public QtFixture {
  protected:
    ValueDisplayTest()
        : m_Dialog(test_support::DialogFromRc(R"(
512 DIALOGEX 0, 0, 200, 160
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT        1, 10, 10, 40, 12, ES_AUTOHSCROLL
    COMBOBOX        2, 10, 30, 44, 120, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
    LISTBOX         3, 100, 10, 80, 60, LBS_NOTIFY | WS_TABSTOP
END
)")) {}
    void SetUp() override {
        ASSERT_TRUE(m_Dialog.Create());
        ASSERT_NE(WindowOf(m_Dialog), nullptr);
    }
    void TearDown() override { m_Dialog.DestroyWindow(); }

    // Pending events run first, so the picture includes updates that were still queued. The id
    // must belong to a control with a widget.
    QImage Shown(int id) {
        QWidget* widget = WidgetOf(m_Dialog, id);
        QCoreApplication::processEvents();
        return widget->grab().toImage();
    }

    Dialog m_Dialog;
};

TEST_F(ValueDisplayTest, AWideNumberShowsItsStartAgainAfterAnotherValue) {
    const std::string wide = "-2147483648";
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(m_Dialog, kEdit));
    auto* list = qobject_cast<QAbstractItemView*>(WidgetOf(m_Dialog, kList));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(list, nullptr);
    // If the whole number fitted, the pictures would match wherever the edit was scrolled, and the
    // test would prove nothing.
    ASSERT_GT(edit->fontMetrics().horizontalAdvance(QString::fromStdString(wide)), edit->width())
        << "the number must be wider than its edit";
    // The user works in the list; each click brings every widget in line
    // with its control.
    QTest::mouseClick(list->viewport(), Qt::LeftButton);
    m_Dialog.SetDlgItemText(kEdit, wide);
    const QImage first = Shown(kEdit);
    QTest::mouseClick(list->viewport(), Qt::LeftButton);
    EXPECT_TRUE(Shown(kEdit) == first) << "another part of the number shows";
    // A short value in between makes the second load of the wide number a real change, which must
    // give the same picture as the first.
    m_Dialog.SetDlgItemText(kEdit, "2");
    QTest::mouseClick(list->viewport(), Qt::LeftButton);
    m_Dialog.SetDlgItemText(kEdit, wide);
    QTest::mouseClick(list->viewport(), Qt::LeftButton);
    EXPECT_TRUE(Shown(kEdit) == first) << "another part of the number shows";
    EXPECT_EQ(edit->cursorPosition(), 0);
}

TEST_F(ValueDisplayTest, ADropDownListOpensBelowItsFieldWithinTheTemplatesHeight) {
    auto* model = m_Dialog.Item<ComboBox>(kCombo);
    // With 256 rows the height limit, not the row count, decides how tall the popup gets. The
    // choice in the middle would show a popup that lines up its current row with the field and so
    // covers it.
    for (int i = 0; i < 256; ++i) model->AddString(std::to_string(i));
    model->SetCurSel(128);
    auto* combo = qobject_cast<QComboBox*>(WidgetOf(m_Dialog, kCombo));
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    QWidget* popup = combo->view()->window();
    ASSERT_TRUE(popup->isVisible());
    const int templateHeight = FindView(m_Dialog)->Font().units.Y(kComboUnits);
    const QRect field(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    // The field takes its share of the template's height, and the popup may use only the rest.
    EXPECT_LE(popup->frameGeometry().height(), templateHeight - field.height());
    EXPECT_GE(popup->frameGeometry().top(), field.bottom());
    combo->hidePopup();
}

// Each change the code makes to a drop-down's items shows at once in its
// field and its list, with the model's choice.
TEST_F(ValueDisplayTest, ADropDownShowsTheItemsAndChoiceTheModelHolds) {
    // One change and the state expected right after it. The steps share one combo box, so each
    // starts from what the previous one left, and their order matters.
    struct Step {
        const char* what;
        std::function<void(ComboBox&)> change;
        std::vector<std::string> items;
        std::string current;
    };
    // The choice is followed by its item, not its index: "3" is chosen at 2, moves to 3 when "2"
    // is inserted before it, and returns to 2 when "0" is deleted. Deleting index 2 then removes
    // the chosen item itself and leaves no choice.
    const std::vector<Step> steps = {
        {"added",
         [](ComboBox& c) {
             for (const char* t : {"0", "1", "3"}) c.AddString(t);
         },
         {"0", "1", "3"},
         ""},
        {"chosen", [](ComboBox& c) { c.SetCurSel(2); }, {"0", "1", "3"}, "3"},
        {"inserted before the choice",
         [](ComboBox& c) { c.InsertString(2, "2"); },
         {"0", "1", "2", "3"},
         "3"},
        {"deleted before the choice", [](ComboBox& c) { c.DeleteString(0); }, {"1", "2", "3"}, "3"},
        {"choice deleted", [](ComboBox& c) { c.DeleteString(2); }, {"1", "2"}, ""},
        {"emptied and refilled",
         [](ComboBox& c) {
             c.ResetContent();
             // AddString returns the new item's index, which is 0 after the reset.
             c.SetCurSel(c.AddString("Deleted"));
         },
         {"Deleted"},
         "Deleted"},
    };
    auto* model = m_Dialog.Item<ComboBox>(kCombo);
    auto* combo = qobject_cast<QComboBox*>(WidgetOf(m_Dialog, kCombo));
    ASSERT_NE(combo, nullptr);
    for (const Step& step : steps) {
        step.change(*model);
        std::vector<std::string> shown;
        for (int i = 0; i < combo->count(); ++i) shown.push_back(combo->itemText(i).toStdString());
        EXPECT_EQ(shown, step.items) << step.what;
        EXPECT_EQ(combo->currentIndex(), model->GetCurSel()) << step.what;
        EXPECT_EQ(combo->currentText().toStdString(), step.current) << step.what;
    }
}

}  // namespace
}  // namespace dlg::qt::test
