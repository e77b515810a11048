// A value the data exchange refuses, in real windows: the framework's box,
// then the focus back on the edit with the user's text still in it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/dialog/data_exchange.h"
#include "resources/resource.h"
#include "tests/dialog_qt/qt_fixture.h"
#include "ui/perf_dialog.h"

namespace dlg::qt::test {
namespace {

class DataExchangeViewTest : public QtFixture {
  protected:
    DataExchangeViewTest() { UseTemplates(&Resources()); }
};

TEST_F(DataExchangeViewTest, RefusedFieldGetsTheFocusBackWithTheTextTyped) {
    uint32_t interruptCoalesce = 0x0A05, iosPerInterrupt = 128, hgpOffset = 0;
    int modified = 0;
    PerfDialog dialog(interruptCoalesce, iosPerInterrupt, hgpOffset, modified);

    QString boxText;
    bool focusedAfterBox = false;
    QString textAfterBox;
    m_Backend.OnModalShown([&](Dialog& modal) {
        QWidget* window = WindowOf(modal);
        auto* latency = qobject_cast<QLineEdit*>(WidgetOf(modal, IDC_MAX_LATENCY));
        ASSERT_NE(latency, nullptr);
        latency->selectAll();
        QTest::keyClicks(latency, "4x");
        // The box comes up inside the click on OK; answer it as a person would.
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                boxText = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        qobject_cast<QPushButton*>(WidgetOf(modal, IDOK))->click();
        // The dialog is the active window again once the box has gone (a
        // window manager does this; offscreen it is done here).
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        focusedAfterBox = QApplication::focusWidget() == latency;
        EXPECT_EQ(modal.GetFocusId(), IDC_MAX_LATENCY);
        textAfterBox = latency->text();
        EXPECT_FALSE(modal.IsEnded());
        EXPECT_TRUE(window->isVisible());
        qobject_cast<QPushButton*>(WidgetOf(modal, IDCANCEL))->click();
    });

    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(boxText, QString::fromUtf8(kParseUIntMessage));
    EXPECT_TRUE(focusedAfterBox);
    EXPECT_EQ(textAfterBox, "4x");
    EXPECT_EQ(interruptCoalesce, 0x0A05u);
    EXPECT_EQ(modified, 0);
}

}  // namespace
}  // namespace dlg::qt::test
