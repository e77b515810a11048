// List boxes with tab stops show tab-separated text as columns.
#include <QAbstractItemView>
#include <QScrollBar>

#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/list_box_delegate.h"
#include "tests/dialog_qt/qt_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/item_view_rows.h"
#include "tests/support/rc_dialog.h"

namespace dlg::qt::test {
namespace {

struct RunsCase {
    QString text;
    std::vector<int> stops;
    std::vector<int> expectedX;  // each run's start
    int charWidth = 0;
    int pixelSize = 10;  // of Liberation Mono: 6 pixels a character at 10
};

void PrintTo(const RunsCase& c, std::ostream* os) {
    *os << QString(c.text).replace(QLatin1Char('\t'), QStringLiteral("\\t")).toStdString() << " at "
        << c.pixelSize << " px";
}

class TabbedRunsTest : public ::testing::TestWithParam<RunsCase> {};

TEST_P(TabbedRunsTest, RunsStartAtTheStops) {
    QFont font("Liberation Mono");
    font.setPixelSize(GetParam().pixelSize);
    QFontMetrics metrics(font);
    std::vector<TextRun> runs =
        TabbedRuns(GetParam().text, metrics, GetParam().stops, 48, GetParam().charWidth);
    std::vector<int> xs;
    for (const TextRun& run : runs) xs.push_back(run.x);
    EXPECT_EQ(xs, GetParam().expectedX);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, TabbedRunsTest,
    ::testing::Values(RunsCase{"A\tB\tC", {}, {0, 48, 96}},           // default interval
                      RunsCase{"A\t\tB", {}, {0, 48, 96}},            // empty column
                      RunsCase{"A\tB", {30}, {0, 30}},                // one stop: every 30
                      RunsCase{"A\tB\tC\tD", {20, 60}, {0, 20, 60}},  // past the last: a space
                      RunsCase{"no tabs", {}, {0}},
                      // 16 digits of 6 pixels end on the second stop: the
                      // columns go to the third and fourth, also where the
                      // font drawn is narrower (5.4 pixels a digit at 9).
                      RunsCase{"100000005E005301\t\t7", {}, {0, 144, 192}, 6, 10},
                      RunsCase{"100000005E005301\t\t7", {}, {0, 144, 192}, 6, 9},
                      RunsCase{"100000005E005301\t\t7", {}, {0, 96, 144}, 0, 9}),
    test_support::CaseName());

TEST(TabbedRunsWide, AColumnWiderThanAStopMovesToTheNextStop) {
    QFont font("Liberation Mono");
    font.setPixelSize(10);
    QFontMetrics metrics(font);
    QString wide(20, QLatin1Char('W'));  // wider than one 48-pixel stop
    std::vector<TextRun> runs = TabbedRuns(wide + "\tB", metrics, {}, 48);
    ASSERT_EQ(runs.size(), 2u);
    int end = metrics.horizontalAdvance(wide);
    EXPECT_EQ(runs[1].x, (end / 48 + 1) * 48);
}

// Ink columns of one row of a rendered list: which x have dark pixels.
std::vector<bool> InkColumns(const QImage& image, const QRect& row) {
    std::vector<bool> ink(image.width(), false);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = row.top(); y <= row.bottom() && y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) ink[x] = true;
        }
    }
    return ink;
}

class ListBoxColumnsTest : public QtFixture {};

TEST_F(ListBoxColumnsTest, ATabbedRowIsDrawnInColumnsAtTheDefaultStops) {
    constexpr int kTabbed = 1, kPlain = 2;  // the lists of the script
    Dialog dialog(test_support::DialogFromRc(R"(
510 DIALOGEX 0, 0, 240, 160
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "", 1, "LISTBOX", LBS_USETABSTOPS, 7, 7, 200, 40
    CONTROL "", 2, "LISTBOX", 0, 7, 60, 200, 40
END
)"));
    ASSERT_TRUE(dialog.Create());
    dialog.Item<ListBox>(kTabbed)->AddString("I\tI");
    dialog.Item<ListBox>(kPlain)->AddString("I\tI");
    DialogView* view = FindView(dialog);
    int stop = view->Font().units.X(32);  // 32 dialog units

    auto firstInkAfterGap = [&](int id) {
        auto* list = qobject_cast<QAbstractItemView*>(view->WidgetFor(id));
        QImage image = list->viewport()->grab().toImage();
        std::vector<bool> ink = InkColumns(image, test_support::RowRect(*list, 0));
        int x = 0;
        while (x < image.width() && !ink[x]) ++x;  // first I
        int first = x;
        while (x < image.width() && ink[x]) ++x;   // its end
        while (x < image.width() && !ink[x]) ++x;  // the gap
        return std::pair{first, x};
    };
    auto [tabbedFirst, tabbedSecond] = firstInkAfterGap(kTabbed);
    auto [plainFirst, plainSecond] = firstInkAfterGap(kPlain);
    // The second column starts one stop after the first; without tab stops
    // the tab is a space.
    EXPECT_NEAR(tabbedSecond - tabbedFirst, stop, 2);
    EXPECT_LT(plainSecond - plainFirst, stop / 2);
    dialog.DestroyWindow();
}

// WS_HSCROLL: a row wider than the list can be scrolled to its end; a list
// without it never scrolls sideways.
TEST_F(ListBoxColumnsTest, AListWithWsHscrollScrollsToItsWidestRow) {
    constexpr int kScrolls = 1, kFixed = 2;  // the lists of the script
    Dialog dialog(test_support::DialogFromRc(R"(
511 DIALOGEX 0, 0, 240, 160
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "", 1, "LISTBOX", LBS_USETABSTOPS | WS_VSCROLL | WS_HSCROLL, 7, 7, 100, 40
    CONTROL "", 2, "LISTBOX", LBS_USETABSTOPS | WS_VSCROLL, 7, 60, 100, 40
END
)"));
    ASSERT_TRUE(dialog.Create());
    DialogView* view = FindView(dialog);
    auto range = [&](int id) {
        auto* list = qobject_cast<QAbstractItemView*>(view->WidgetFor(id));
        list->doItemsLayout();
        return list->horizontalScrollBar()->maximum();
    };
    for (int id : {kScrolls, kFixed}) dialog.Item<ListBox>(id)->AddString("0001\t  1");
    EXPECT_EQ(range(kScrolls), 0);

    const QString wide = "0001000000000000\t  1\t" + QString(60, QLatin1Char('W'));
    for (int id : {kScrolls, kFixed}) dialog.Item<ListBox>(id)->AddString(wide.toStdString());
    auto* list = qobject_cast<QAbstractItemView*>(view->WidgetFor(kScrolls));
    QFontMetrics metrics(list->font());
    const DialogUnits& units = view->Font().units;
    const std::vector<TextRun> runs = TabbedRuns(wide, metrics, {}, units.X(32), units.baseX);
    const int textEnd = runs.back().x + metrics.horizontalAdvance(runs.back().text);
    EXPECT_GT(range(kScrolls), 0);
    EXPECT_GE(range(kScrolls) + list->viewport()->width(), textEnd);
    EXPECT_EQ(range(kFixed), 0);
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace dlg::qt::test
