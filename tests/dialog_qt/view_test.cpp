// The view and the model agree: a user's input on a widget is the same
// user action the tests perform, a change made by code shows and notifies
// nothing, a refused action leaves the widget as the model says.
#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialog/button.h"
#include "platform/dialog/edit.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/screenshot.h"
#include "platform/dialog/user.h"
#include "tests/dialog_qt/qt_fixture.h"
#include "tests/support/item_view_rows.h"
#include "tests/support/rc_dialog.h"
#include "tests/support/recording_dialog.h"
#include "tests/support/temp_dir.h"

namespace dlg::qt::test {
namespace {

using test_support::RowCount;
using test_support::RowSelected;
using test_support::RowText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Works one dialog from both ends and checks that the other end follows: some tests click and type
// on the Qt widgets and look at the model, others change the model and look at the widgets. The
// recording dialog adds a line to its log for each notification it registers, so comparing the log
// shows which handlers ran, how often and in what order. The fixture opens the dialog and empties
// the log before each test. The modal tests use dialogs of their own and act from a callback while
// the modal loop runs.
constexpr int kApply = 1000;
constexpr int kCheck = 1001;
constexpr int kList = 1002;
constexpr int kEdit = 1003;
constexpr int kPlainCheck = 1004;
constexpr int kLabel = 1005;
// Windows keeps the low four bits of system command ids for itself, so an own id leaves them zero.
// It appears in the log in decimal, as "syscommand 16".
constexpr int kAbout = 0x0010;

// The ids above: 1002 the list, 1000 Apply, 2 Cancel, 1001 and 1004 the
// check boxes, 1003 the edit, 1005 the label.
DialogTemplate ViewTemplate() {
    // The two check boxes differ on purpose: AUTOCHECKBOX toggles itself on a click, while
    // BS_CHECKBOX leaves its state to the handler. LBS_NOTIFY makes the list report selection
    // changes and double clicks.
    return test_support::DialogFromRc(R"(
500 DIALOGEX 0, 0, 240, 160
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
CAPTION "Test Dialog"
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "", 1002, "LISTBOX", LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_TABSTOP,
            7, 7, 120, 60
    DEFPUSHBUTTON "&Apply", 1000, 140, 7, 50, 14
    PUSHBUTTON "Cancel", 2, 140, 25, 50, 14
    AUTOCHECKBOX "Enable Failover", 1001, 7, 75, 100, 10
    CONTROL "Checked by code", 1004, "BUTTON", BS_CHECKBOX, 7, 90, 100, 10
    CONTROL "", 1003, "EDIT", ES_AUTOHSCROLL | WS_TABSTOP, 7, 105, 60, 12
    CONTROL "Queue Depth", 1005, "STATIC", SS_LEFT, 75, 107, 60, 8
END
)");
}

// Records every handler call in the order they arrive.
class RecordingDialog : public dlg::test::RecordingDialog {
  public:
    RecordingDialog() : dlg::test::RecordingDialog(ViewTemplate()) {
        for (int id : {kApply, kCheck, kPlainCheck, IDCANCEL}) Noted(id, BN_CLICKED, "clicked");
        Noted(kList, LBN_SELCHANGE, "selchange");
        Noted(kList, LBN_DBLCLK, "dblclk");
        Noted(kList, LBN_KILLFOCUS, "killfocus");
        Noted(kList, LBN_SETFOCUS, "setfocus");
        Noted(kEdit, EN_CHANGE, "change");
    }
    // Logs before calling the base class, so a command's line stands ahead of the lines it causes:
    // closing gives "syscommand 61536" and then "clicked 2".
    void OnSysCommand(int id, intptr_t param) override {
        log.push_back("syscommand " + std::to_string(id));
        Dialog::OnSysCommand(id, param);
    }
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        GetSystemMenu()->AppendMenu(MF_SEPARATOR);
        GetSystemMenu()->AppendMenu(MF_STRING, kAbout, "&About Vardo...");
        return true;
    }

  private:
    // "<what> <id>".
    void Noted(int id, int code, const std::string& what) {
        Record(id, code, what + " " + std::to_string(id));
    }
};

class ViewTest : public QtFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_Dialog.Create());
        m_Window = WindowOf(m_Dialog);
        ASSERT_NE(m_Window, nullptr);
        // On a button, which tells nobody of its focus.
        m_Dialog.GotoDlgCtrl(IDCANCEL);
        // Drops whatever creation, activation and the focus move have logged, so a test sees only
        // the lines it causes itself.
        m_Dialog.log.clear();
    }
    void TearDown() override { m_Dialog.DestroyWindow(); }

    // Null if the control has no widget or its widget is not a W.
    template <class W>
    W* Widget(int id) {
        return qobject_cast<W*>(WidgetOf(m_Dialog, id));
    }
    ListBox& List() { return *m_Dialog.Item<ListBox>(kList); }
    // The point is in the viewport's coordinates, so clicks that use it must go to the list's
    // viewport, not to the list. The row must exist.
    QPoint RowCenter(int row) {
        return test_support::RowRect(*Widget<QAbstractItemView>(kList), row).center();
    }

    // Built after the fixture's base class and destroyed before it, so the Qt backend is in use
    // for the dialog's whole life.
    RecordingDialog m_Dialog;
    QWidget* m_Window = nullptr;
};

TEST_F(ViewTest, AMouseClickOnAButtonReachesItsHandlerOnce) {
    QTest::mouseClick(Widget<QPushButton>(kApply), Qt::LeftButton);
    EXPECT_THAT(m_Dialog.log, ElementsAre("clicked 1000"));
}

TEST_F(ViewTest, AClickOnACheckBoxTogglesTheModelOnce) {
    // Qt toggles its box on click() and the model toggles its own state. If one change came back
    // as another click, a second log line would show it.
    Widget<QCheckBox>(kCheck)->click();
    EXPECT_THAT(m_Dialog.log, ElementsAre("clicked 1001"));
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kCheck), BST_CHECKED);
    EXPECT_TRUE(Widget<QCheckBox>(kCheck)->isChecked());
}

TEST_F(ViewTest, ACheckBoxTheModelDoesNotToggleStaysAsTheModelSays) {
    // A plain check box is checked by its handler only; this one has none
    // that does, so the box the user clicked shows unchecked again.
    Widget<QCheckBox>(kPlainCheck)->click();
    EXPECT_THAT(m_Dialog.log, ElementsAre("clicked 1004"));
    EXPECT_EQ(m_Dialog.IsDlgButtonChecked(kPlainCheck), BST_UNCHECKED);
    // Qt has already checked the box by itself when the click is reported, so the view must set it
    // back from the model.
    EXPECT_FALSE(Widget<QCheckBox>(kPlainCheck)->isChecked());
}

TEST_F(ViewTest, ChangesByCodeShowInTheWidgetsAndNotifyNothing) {
    List().AddString("Bus0Slot4\tadapter");
    List().AddString("Bus1Slot2\tadapter");
    List().SetCurSel(1);
    m_Dialog.CheckDlgButton(kCheck, BST_CHECKED);
    m_Dialog.SetDlgItemText(kApply, "&Store");
    m_Dialog.SetDlgItemText(kLabel, "Maximum Depth");
    m_Dialog.GetDlgItem(kApply)->EnableWindow(false);
    m_Dialog.GetDlgItem(kCheck)->ShowWindow(SW_HIDE);
    m_Dialog.SetWindowText("Renamed");

    // None of the changes above may come back from the widgets as user input, which would log a
    // selchange or a click.
    EXPECT_THAT(m_Dialog.log, IsEmpty());
    auto* list = Widget<QAbstractItemView>(kList);
    ASSERT_EQ(RowCount(*list), 2);
    EXPECT_EQ(RowText(*list, 1), "Bus1Slot2\tadapter");
    EXPECT_TRUE(RowSelected(*list, 1));
    EXPECT_FALSE(RowSelected(*list, 0));
    EXPECT_TRUE(Widget<QCheckBox>(kCheck)->isChecked());
    EXPECT_EQ(Widget<QPushButton>(kApply)->text(), "&Store");
    EXPECT_FALSE(Widget<QPushButton>(kApply)->isEnabled());
    EXPECT_FALSE(Widget<QCheckBox>(kCheck)->isVisible());
    EXPECT_EQ(Widget<QLabel>(kLabel)->text(), "Maximum Depth");
    EXPECT_EQ(m_Window->windowTitle(), "Renamed");
}

TEST_F(ViewTest, LinesAppendedAtOnceShowAfterTheOthersWithTheSelectionKept) {
    List().AddString("00000000: 00000001");
    List().SetCurSel(0);
    const std::vector<std::string> lines = {"00000010: 00000002", "00000020: 00000003"};
    List().AddStrings(lines);
    auto* list = Widget<QAbstractItemView>(kList);
    ASSERT_EQ(RowCount(*list), 3);
    EXPECT_EQ(RowText(*list, 2), "00000020: 00000003");
    EXPECT_TRUE(RowSelected(*list, 0));
    EXPECT_THAT(m_Dialog.log, IsEmpty());
}

TEST_F(ViewTest, SettingAnEditsTextByCodeRaisesOnlyTheModelsChange) {
    m_Dialog.SetDlgItemText(kEdit, "64");
    // Unlike a list or a check box, an edit reports a change made by code too, so one line is
    // right. A second would mean the widget's own text change was taken for typing.
    EXPECT_THAT(m_Dialog.log, ElementsAre("change 1003"));
    EXPECT_EQ(Widget<QLineEdit>(kEdit)->text(), "64");
}

TEST_F(ViewTest, TypingIsCutToTheModelsLimit) {
    m_Dialog.Item<Edit>(kEdit)->LimitText(3);
    Widget<QLineEdit>(kEdit)->setFocus();
    QTest::keyClicks(Widget<QLineEdit>(kEdit), "12345");
    EXPECT_EQ(m_Dialog.GetDlgItemText(kEdit), "123");
    EXPECT_EQ(Widget<QLineEdit>(kEdit)->text(), "123");
    // Five keys but three lines: "4" and "5" are over the limit, change nothing and so notify
    // nothing.
    EXPECT_THAT(m_Dialog.log, ElementsAre("change 1003", "change 1003", "change 1003"));
}

TEST_F(ViewTest, AClickOnARowSelectsItThroughTheModel) {
    for (const char* text : {"first", "second", "third"}) List().AddString(text);
    auto* list = Widget<QAbstractItemView>(kList);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCenter(2));
    EXPECT_EQ(List().GetCurSel(), 2);
    EXPECT_TRUE(RowSelected(*list, 2));
    // The press first moves the focus from Cancel to the list, and only then is the row selected.
    EXPECT_THAT(m_Dialog.log, ElementsAre("setfocus 1002", "selchange 1002"));
}

TEST_F(ViewTest, ADoubleClickOnARowReachesTheDoubleClickHandler) {
    List().AddString("only");
    auto* list = Widget<QAbstractItemView>(kList);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCenter(0));
    EXPECT_EQ(List().GetCurSel(), 0);
    ASSERT_FALSE(m_Dialog.log.empty());
    // Only the last line is checked, because the clicks that make up a double click may log focus
    // and selection lines before it.
    EXPECT_EQ(m_Dialog.log.back(), "dblclk 1002");
}

// A modal window lingers for a moment after its dialog destroyed itself: its
// list then shows nothing and never reads the controls that are gone.
TEST_F(ViewTest, AListWhoseDialogIsGoneShowsNothing) {
    RecordingDialog modal;
    bool checked = false;
    m_Backend.OnModalShown([&](Dialog& d) {
        d.Item<ListBox>(kList)->AddStrings(std::vector<std::string>{"first", "second"});
        // QPointer turns null when its widget is deleted, so the check after DestroyWindow shows
        // that the list widget really is still there to be asked.
        QPointer<QAbstractItemView> list = qobject_cast<QAbstractItemView*>(WidgetOf(d, kList));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(RowCount(*list), 2);
        d.DestroyWindow();
        ASSERT_FALSE(list.isNull());
        EXPECT_EQ(RowCount(*list), 0);
        EXPECT_EQ(RowText(*list, 0), "");
        (void)list->grab();
        // A failed ASSERT in the callback leaves only the callback, not the test. This flag, set
        // at its end, shows that every step ran.
        checked = true;
    });
    modal.DoModal();
    EXPECT_TRUE(checked);
}

TEST_F(ViewTest, ArrowKeysInAListGoThroughTheModel) {
    for (const char* text : {"a", "b", "c"}) List().AddString(text);
    List().SetCurSel(0);
    auto* list = Widget<QAbstractItemView>(kList);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_TRUE(RowSelected(*list, 1));
    // The key press must report a change as a click does, while the SetCurSel above reports
    // nothing.
    EXPECT_EQ(m_Dialog.log.back(), "selchange 1002");
}

TEST_F(ViewTest, AListLosesTheFocusBeforeTheClickedButtonsHandlerRuns) {
    m_Dialog.GotoDlgCtrl(kList);
    // Focusing the list has just logged "setfocus 1002", which is not part of what is tested.
    m_Dialog.log.clear();
    QTest::mouseClick(Widget<QPushButton>(kApply), Qt::LeftButton);
    // Qt moves the focus on the press and reports the click on the release, so the list's handler
    // has finished before the button's begins.
    EXPECT_THAT(m_Dialog.log, ElementsAre("killfocus 1002", "clicked 1000"));
}

TEST_F(ViewTest, ADisabledButtonCannotBeClicked) {
    m_Dialog.GetDlgItem(kApply)->EnableWindow(false);
    // Tries both ways in, a real mouse event and Qt's click() call.
    QTest::mouseClick(Widget<QPushButton>(kApply), Qt::LeftButton);
    Widget<QPushButton>(kApply)->click();
    EXPECT_THAT(m_Dialog.log, IsEmpty());
}

TEST_F(ViewTest, TheCloseBoxIsTheCloseCommand) {
    m_Window->close();
    EXPECT_THAT(m_Dialog.log, ElementsAre("syscommand 61536", "clicked 2"));
}

TEST_F(ViewTest, EscapeAndReturnGoToTheDialog) {
    m_Dialog.GotoDlgCtrl(kList);
    m_Dialog.log.clear();
    QTest::keyClick(m_Window, Qt::Key_Return);
    QTest::keyClick(m_Window, Qt::Key_Escape);
    // Return presses the default button, Apply, and Escape presses Cancel, although the focus is
    // on the list. It stays there, so no killfocus line appears.
    EXPECT_THAT(m_Dialog.log, ElementsAre("clicked 1000", "clicked 2"));
}

TEST_F(ViewTest, TheSystemMenuOffersTheAppendedItemOnABackgroundRightClick) {
    QStringList offered;
    // Queued first because the menu runs its own event loop, and sendEvent below returns only
    // after the menu has closed.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) offered << action->text();
            // The action's data holds the command id, so the item is found without relying on its
            // text. Return then triggers the active item.
            if (action->data().toInt() == kAbout) menu->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QPoint background(m_Window->width() - 5, m_Window->height() - 5);
    // The point must lie on bare background; over a control, a person's right click would go to
    // that control first.
    ASSERT_EQ(m_Window->childAt(background), nullptr);
    QContextMenuEvent event(QContextMenuEvent::Mouse, background,
                            m_Window->mapToGlobal(background));
    QApplication::sendEvent(m_Window, &event);
    EXPECT_THAT(offered, ElementsAre("&Move", "&Close\tAlt+F4", "&About Vardo..."));
    EXPECT_THAT(m_Dialog.log, ElementsAre("syscommand 16"));
}

TEST_F(ViewTest, AScreenshotIsAPictureOfTheWindow) {
    const test_support::TempDir dir("qt-shot");
    std::string path = (dir.Path() / "window.png").string();
    ASSERT_TRUE(SaveScreenshot(m_Dialog, path));
    QImage image(QString::fromStdString(path));
    // An image that failed to load has size 0 by 0, so this also shows that the file can be read
    // back.
    EXPECT_EQ(image.size(), m_Window->size());
}

// A modal dialog: its loop runs until the model ends it.
class ModalTest : public QtFixture {};

TEST_F(ModalTest, AClickOnOkEndsTheModalLoopWithIdok) {
    Dialog dialog(test_support::DialogFromRc(R"(
501 DIALOGEX 0, 0, 240, 160
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
FONT 8, "MS Sans Serif"
BEGIN
    DEFPUSHBUTTON "OK", 1, 10, 10, 50, 14
END
)"));
    int shown = 0;
    m_Backend.OnModalShown([&](Dialog& modal) {
        ++shown;
        // Queued rather than clicked at once, so the click arrives from the modal loop after this
        // callback has returned. The reference stays valid because the dialog outlives DoModal.
        QTimer::singleShot(0, [&modal] {
            if (auto* ok = qobject_cast<QPushButton*>(FindView(modal)->WidgetFor(IDOK)))
                ok->click();
        });
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, 1);
    // Once the loop has ended, the dialog no longer has a view.
    EXPECT_EQ(FindView(dialog), nullptr);
}

TEST_F(ModalTest, EscapeEndsTheModalLoopWithIdcancel) {
    Dialog dialog(test_support::DialogFromRc(R"(
502 DIALOGEX 0, 0, 240, 160
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
FONT 8, "MS Sans Serif"
BEGIN
    PUSHBUTTON "Cancel", 2, 10, 10, 50, 14
END
)"));
    m_Backend.OnModalShown([](Dialog& modal) {
        // The key goes to the window and not to the button, so the dialog itself must turn Escape
        // into its cancel command.
        QTimer::singleShot(
            0, [&modal] { QTest::keyClick(FindView(modal)->Window(), Qt::Key_Escape); });
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace dlg::qt::test
