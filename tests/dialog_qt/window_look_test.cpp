// What the real windows show, looked at in their pixels: the group box's
// line, the target list's columns under their labels, a debug line with a
// line break, an edit's long number, message boxes, and where windows open
// (the program's two windows side by side are seen in the end-to-end test).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "platform/dialog/edit.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/dialog_font.h"
#include "platform/dialog/qt/icon_loader.h"
#include "platform/dialog/qt/standard_dialogs.h"
#include "platform/dialog/qt/window_placement.h"
#include "resources/resource.h"
#include "tests/dialog_qt/qt_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/item_view_rows.h"
#include "tests/support/rc_dialog.h"

namespace dlg::qt::test {
namespace {

bool Dark(QRgb pixel) {
    return qGray(pixel) < 160;
}

// The rows (y) of `image` inside `area` that hold dark pixels.
std::vector<int> InkRows(const QImage& image, const QRect& area) {
    std::vector<int> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (Dark(image.pixel(x, y))) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// The first column (x) of `image` inside `area` at or after `from` with a dark pixel; -1 if none.
int FirstInkColumn(const QImage& image, const QRect& area, int from) {
    for (int x = std::max(from, area.left()); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (Dark(image.pixel(x, y))) return x;
        }
    }
    return -1;
}

class WindowLookTest : public QtFixture {
  protected:
    TemplatesScope m_Templates{&Resources()};
};

// The program's icon offers a desktop each size it asks of a window icon,
// drawn for that size rather than scaled from another.
TEST_F(WindowLookTest, TheWindowIconComesInTheSizesADesktopAsksFor) {
    const QIcon icon = IconFromBytes(Resources().icons.at(IDR_MAINFRAME));
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

// The frame's top line of "Adapter Controls" runs through its title and
// stays above the first check box, whose text is left undisturbed.
TEST_F(WindowLookTest, TheGroupBoxLineRunsThroughItsTitleAboveTheControls) {
    Dialog dialog(IDD_CONFIG);
    ASSERT_TRUE(dialog.Create());
    dialog.GetDlgItem(IDC_AUTO_MAP)->ShowWindow(SW_SHOW);
    QWidget* window = FindView(dialog)->Window();
    QWidget* box = nullptr;
    for (auto* child : window->findChildren<QGroupBox*>()) box = child;
    ASSERT_NE(box, nullptr);
    QWidget* check = WidgetOf(dialog, IDC_AUTO_MAP);
    QImage image = window->grab().toImage();

    // The line: the first row below the box's top that is darker than the
    // window across the box's middle, away from the title.
    const int middle = box->geometry().center().x();
    const int background = qGray(image.pixel(middle, box->geometry().top()));
    int line = -1;
    for (int y = box->geometry().top(); y < check->geometry().bottom() && line < 0; ++y) {
        bool across = true;
        for (int x = middle - 10; x <= middle + 10; ++x)
            across &= qGray(image.pixel(x, y)) < background - 24;
        if (across) line = y;
    }
    ASSERT_GE(line, 0) << "no top line found";
    EXPECT_LT(line, check->geometry().top()) << "the line runs through the first check box";
    std::vector<int> title = InkRows(
        image, QRect(box->geometry().left() + 4, box->geometry().top(), 40, check->y() - box->y()));
    ASSERT_FALSE(title.empty());
    EXPECT_LT(title.front(), line);
    EXPECT_GT(title.back(), line);
    dialog.DestroyWindow();
}

// The target entry "%s\t\t%d %s" puts the SCSI ID under "Mapped SCSI ID".
TEST_F(WindowLookTest, TheTargetListsColumnsStartUnderTheirLabels) {
    Dialog dialog(IDD_CONFIG);
    ASSERT_TRUE(dialog.Create());
    auto* list = dialog.Item<ListBox>(IDC_TARGET_LIST);
    list->EnableWindow(true);
    list->AddString("100000005E005301\t\t7 (Present)");
    auto* widget = qobject_cast<QAbstractItemView*>(WidgetOf(dialog, IDC_TARGET_LIST));
    QWidget* label = WidgetOf(dialog, IDC_TARGET_ID_LABEL);
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(label, nullptr);
    QImage image = widget->viewport()->grab().toImage();
    QRect row = test_support::RowRect(*widget, 0);
    // The column's first ink past the end of the WWN, in the window's coordinates.
    const int wwnEnd = widget->fontMetrics().horizontalAdvance("100000005E005301") + 4;
    int column = FirstInkColumn(image, row, wwnEnd);
    ASSERT_GE(column, 0);
    column = widget->viewport()->mapTo(widget->window(), QPoint(column, 0)).x();
    const int baseX = FindView(dialog)->Font().units.baseX;
    EXPECT_GE(column, label->x());
    EXPECT_LE(column, label->x() + 3 * baseX) << "label at " << label->x();
    dialog.DestroyWindow();
}

// A debug line holding "\n" is one row like the others, its text unchanged.
TEST_F(WindowLookTest, ALineWithALineBreakIsShownOnOneRow) {
    Dialog dialog(IDD_DEBUG);
    ASSERT_TRUE(dialog.Create());
    auto* list = dialog.Item<ListBox>(IDC_DEBUG_LIST);
    list->AddString("What is NeedRescan: 1\n");
    list->AddString("What is NeedRescan: 1");
    auto* widget = qobject_cast<QAbstractItemView*>(WidgetOf(dialog, IDC_DEBUG_LIST));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(list->GetText(0), "What is NeedRescan: 1\n");
    QRect broken = test_support::RowRect(*widget, 0);
    QRect plain = test_support::RowRect(*widget, 1);
    EXPECT_EQ(broken.height(), plain.height());
    QImage image = widget->viewport()->grab().toImage();
    std::vector<int> brokenInk = InkRows(image, broken);
    std::vector<int> plainInk = InkRows(image, plain);
    ASSERT_FALSE(brokenInk.empty());
    ASSERT_EQ(brokenInk.size(), plainInk.size()) << "the two rows are drawn alike";
    EXPECT_EQ(brokenInk.front() - broken.top(), plainInk.front() - plain.top());
    dialog.DestroyWindow();
}

// A number wider than its edit shows its start: the minus sign.
TEST_F(WindowLookTest, AnEditShowsTheStartOfTheTextTheProgramSets) {
    Dialog dialog(test_support::DialogFromRc(R"(
520 DIALOGEX 0, 0, 240, 160
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "", 1, "EDIT", ES_AUTOHSCROLL, 7, 7, 40, 12
    CONTROL "", 2, "EDIT", ES_AUTOHSCROLL, 7, 27, 40, 12
END
)"));
    ASSERT_TRUE(dialog.Create());
    dialog.SetDlgItemText(1, "-2147483648");
    dialog.SetDlgItemText(2, "-2147483648");
    dialog.GotoDlgCtrl(2);
    for (int id : {1, 2}) {
        auto* edit = qobject_cast<QLineEdit*>(WidgetOf(dialog, id));
        ASSERT_NE(edit, nullptr);
        ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width() - 8)
            << "the number must be wider than the field";
        EXPECT_EQ(edit->cursorPosition(), 0) << "edit " << id;
    }
    dialog.DestroyWindow();
}

// Message boxes: the dialogs' font, and buttons of text alone, centred.
TEST_F(WindowLookTest, AMessageBoxLooksLikeTheDialogs) {
    QString family;
    bool iconOnButton = true;
    int buttonCentre = 0, boxCentre = -100;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
                box = found;
        }
        if (box == nullptr) return;
        family = box->font().family();
        QAbstractButton* ok = box->buttons().value(0);
        iconOnButton = ok != nullptr && !ok->icon().isNull();
        if (ok != nullptr) buttonCentre = ok->mapTo(box, ok->rect().center()).x();
        boxCentre = box->rect().center().x();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MessageBox("Done with Debug Messages?", "Pelmar Configuration Utility",
                         MB_OK | MB_ICONWARNING | MB_TOPMOST),
              IDOK);
    EXPECT_EQ(family, MapTemplateFont("MS Sans Serif", 8).family());
    EXPECT_FALSE(iconOnButton);
    EXPECT_NEAR(buttonCentre, boxCentre, 2);
}

struct PlaceCase {
    const char* name;
    QRect wanted;
    std::vector<QRect> shown;
    QRect expected;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaceUncoveringTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceUncoveringTest, TheWindowCoversNoneShown) {
    const QRect screen(0, 0, 1280, 1024);
    EXPECT_EQ(PlaceUncovering(GetParam().wanted, GetParam().shown, screen), GetParam().expected);
}

// The debug window (480x240) sits in the screen's corner; the main window
// (620x430) is wanted in the middle.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceUncoveringTest,
    ::testing::Values(
        PlaceCase{
            "FreeStaysWhereWanted", {330, 297, 620, 430}, {{0, 0, 480, 240}}, {330, 297, 620, 430}},
        PlaceCase{
            "CoveringMovesBelow", {330, 100, 620, 430}, {{0, 0, 480, 240}}, {330, 240, 620, 430}},
        PlaceCase{"NoRoomBelowMovesRight",
                  {100, 100, 620, 430},
                  {{0, 0, 480, 800}},
                  {480, 100, 620, 430}},
        PlaceCase{
            "OnlyAboveIsFree", {330, 500, 620, 430}, {{0, 600, 1280, 424}}, {330, 170, 620, 430}},
        PlaceCase{
            "KeptOnTheScreen", {900, 100, 620, 430}, {{800, 0, 480, 240}}, {660, 240, 620, 430}},
        PlaceCase{"NoRoomAnywhereStays",
                  {330, 297, 620, 430},
                  {{0, 0, 1280, 1024}},
                  {330, 297, 620, 430}}),
    test_support::CaseName());

}  // namespace
}  // namespace dlg::qt::test
