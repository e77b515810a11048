// The view and the model agree: a user's input on a widget is the same
// user action the tests perform, a change made by code shows and notifies
// nothing, a refused action leaves the widget as the model says.
#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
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

namespace dlg::qt::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kApply = 1000;
constexpr int kCheck = 1001;
constexpr int kList = 1002;
constexpr int kEdit = 1003;
constexpr int kPlainCheck = 1004;
constexpr int kLabel = 1005;
constexpr int kAbout = 0x0010;

DialogTemplate ViewTemplate() {
    return MakeTemplate(
        500,
        {MakeControl(kList, ControlKind::kListBox, "",
                     LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_TABSTOP, 7, 7, 120, 60),
         MakeControl(kApply, ControlKind::kDefPushButton, "&Apply", BS_DEFPUSHBUTTON | WS_TABSTOP,
                     140, 7, 50, 14),
         MakeControl(IDCANCEL, ControlKind::kPushButton, "Cancel", WS_TABSTOP, 140, 25, 50, 14),
         MakeControl(kCheck, ControlKind::kCheckBox, "Enable Failover",
                     BS_AUTOCHECKBOX | WS_TABSTOP, 7, 75, 100, 10),
         MakeControl(kPlainCheck, ControlKind::kCheckBox, "Checked by code", BS_CHECKBOX, 7, 90,
                     100, 10),
         MakeControl(kEdit, ControlKind::kEdit, "", ES_AUTOHSCROLL | WS_TABSTOP, 7, 105, 60, 12),
         MakeControl(kLabel, ControlKind::kLabel, "Queue Depth", 0, 75, 107, 60, 8)});
}

// Records every handler call in the order they arrive.
class RecordingDialog : public Dialog {
  public:
    RecordingDialog() : Dialog(ViewTemplate()) {
        for (int id : {kApply, kCheck, kPlainCheck, IDCANCEL}) Record(id, BN_CLICKED, "clicked");
        Record(kList, LBN_SELCHANGE, "selchange");
        Record(kList, LBN_DBLCLK, "dblclk");
        Record(kList, LBN_KILLFOCUS, "killfocus");
        Record(kList, LBN_SETFOCUS, "setfocus");
        Record(kEdit, EN_CHANGE, "change");
    }
    void OnSysCommand(int id, intptr_t param) override {
        events.push_back("syscommand " + std::to_string(id));
        Dialog::OnSysCommand(id, param);
    }
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        GetSystemMenu()->AppendMenu(MF_SEPARATOR);
        GetSystemMenu()->AppendMenu(MF_STRING, kAbout, "&About Vardo...");
        return true;
    }
    std::vector<std::string> events;

  private:
    void Record(int id, int code, std::string what) {
        OnCommand(id, code,
                  [this, id, what] { events.push_back(what + " " + std::to_string(id)); });
    }
};

class ViewTest : public QtFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dialog_.Create());
        window_ = WindowOf(dialog_);
        ASSERT_NE(window_, nullptr);
        // On a button, which tells nobody of its focus.
        dialog_.GotoDlgCtrl(IDCANCEL);
        dialog_.events.clear();
    }
    void TearDown() override { dialog_.DestroyWindow(); }

    template <class W>
    W* Widget(int id) {
        return qobject_cast<W*>(WidgetOf(dialog_, id));
    }
    ListBox& List() { return *dialog_.Item<ListBox>(kList); }
    QPoint RowCenter(int row) {
        auto* list = Widget<QListWidget>(kList);
        return list->visualItemRect(list->item(row)).center();
    }

    RecordingDialog dialog_;
    QWidget* window_ = nullptr;
};

TEST_F(ViewTest, AMouseClickOnAButtonReachesItsHandlerOnce) {
    QTest::mouseClick(Widget<QPushButton>(kApply), Qt::LeftButton);
    EXPECT_THAT(dialog_.events, ElementsAre("clicked 1000"));
}

TEST_F(ViewTest, AClickOnACheckBoxTogglesTheModelOnce) {
    Widget<QCheckBox>(kCheck)->click();
    EXPECT_THAT(dialog_.events, ElementsAre("clicked 1001"));
    EXPECT_EQ(dialog_.IsDlgButtonChecked(kCheck), BST_CHECKED);
    EXPECT_TRUE(Widget<QCheckBox>(kCheck)->isChecked());
}

TEST_F(ViewTest, ACheckBoxTheModelDoesNotToggleStaysAsTheModelSays) {
    // A plain check box is checked by its handler only; this one has none
    // that does, so the box the user clicked shows unchecked again.
    Widget<QCheckBox>(kPlainCheck)->click();
    EXPECT_THAT(dialog_.events, ElementsAre("clicked 1004"));
    EXPECT_EQ(dialog_.IsDlgButtonChecked(kPlainCheck), BST_UNCHECKED);
    EXPECT_FALSE(Widget<QCheckBox>(kPlainCheck)->isChecked());
}

TEST_F(ViewTest, ChangesByCodeShowInTheWidgetsAndNotifyNothing) {
    List().AddString("Bus0Slot4\tadapter");
    List().AddString("Bus1Slot2\tadapter");
    List().SetCurSel(1);
    dialog_.CheckDlgButton(kCheck, BST_CHECKED);
    dialog_.SetDlgItemText(kApply, "&Store");
    dialog_.SetDlgItemText(kLabel, "Maximum Depth");
    dialog_.GetDlgItem(kApply)->EnableWindow(false);
    dialog_.GetDlgItem(kCheck)->ShowWindow(SW_HIDE);
    dialog_.SetWindowText("Renamed");

    EXPECT_THAT(dialog_.events, IsEmpty());
    auto* list = Widget<QListWidget>(kList);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "Bus1Slot2\tadapter");
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_FALSE(list->item(0)->isSelected());
    EXPECT_TRUE(Widget<QCheckBox>(kCheck)->isChecked());
    EXPECT_EQ(Widget<QPushButton>(kApply)->text(), "&Store");
    EXPECT_FALSE(Widget<QPushButton>(kApply)->isEnabled());
    EXPECT_FALSE(Widget<QCheckBox>(kCheck)->isVisible());
    EXPECT_EQ(Widget<QLabel>(kLabel)->text(), "Maximum Depth");
    EXPECT_EQ(window_->windowTitle(), "Renamed");
}

TEST_F(ViewTest, LinesAppendedAtOnceShowAfterTheOthersWithTheSelectionKept) {
    List().AddString("00000000: 00000001");
    List().SetCurSel(0);
    const std::vector<std::string> lines = {"00000010: 00000002", "00000020: 00000003"};
    List().AddStrings(lines);
    auto* list = Widget<QListWidget>(kList);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "00000020: 00000003");
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_THAT(dialog_.events, IsEmpty());
}

TEST_F(ViewTest, SettingAnEditsTextByCodeRaisesOnlyTheModelsChange) {
    dialog_.SetDlgItemText(kEdit, "64");
    EXPECT_THAT(dialog_.events, ElementsAre("change 1003"));
    EXPECT_EQ(Widget<QLineEdit>(kEdit)->text(), "64");
}

TEST_F(ViewTest, TypingIsCutToTheModelsLimit) {
    dialog_.Item<Edit>(kEdit)->LimitText(3);
    Widget<QLineEdit>(kEdit)->setFocus();
    QTest::keyClicks(Widget<QLineEdit>(kEdit), "12345");
    EXPECT_EQ(dialog_.GetDlgItemText(kEdit), "123");
    EXPECT_EQ(Widget<QLineEdit>(kEdit)->text(), "123");
    EXPECT_THAT(dialog_.events, ElementsAre("change 1003", "change 1003", "change 1003"));
}

TEST_F(ViewTest, AClickOnARowSelectsItThroughTheModel) {
    for (const char* text : {"first", "second", "third"}) List().AddString(text);
    auto* list = Widget<QListWidget>(kList);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCenter(2));
    EXPECT_EQ(List().GetCurSel(), 2);
    EXPECT_TRUE(list->item(2)->isSelected());
    EXPECT_THAT(dialog_.events, ElementsAre("setfocus 1002", "selchange 1002"));
}

TEST_F(ViewTest, ADoubleClickOnARowReachesTheDoubleClickHandler) {
    List().AddString("only");
    auto* list = Widget<QListWidget>(kList);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCenter(0));
    EXPECT_EQ(List().GetCurSel(), 0);
    ASSERT_FALSE(dialog_.events.empty());
    EXPECT_EQ(dialog_.events.back(), "dblclk 1002");
}

TEST_F(ViewTest, ArrowKeysInAListGoThroughTheModel) {
    for (const char* text : {"a", "b", "c"}) List().AddString(text);
    List().SetCurSel(0);
    auto* list = Widget<QListWidget>(kList);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_EQ(dialog_.events.back(), "selchange 1002");
}

TEST_F(ViewTest, AListLosesTheFocusBeforeTheClickedButtonsHandlerRuns) {
    dialog_.GotoDlgCtrl(kList);
    dialog_.events.clear();
    QTest::mouseClick(Widget<QPushButton>(kApply), Qt::LeftButton);
    EXPECT_THAT(dialog_.events, ElementsAre("killfocus 1002", "clicked 1000"));
}

TEST_F(ViewTest, ADisabledButtonCannotBeClicked) {
    dialog_.GetDlgItem(kApply)->EnableWindow(false);
    QTest::mouseClick(Widget<QPushButton>(kApply), Qt::LeftButton);
    Widget<QPushButton>(kApply)->click();
    EXPECT_THAT(dialog_.events, IsEmpty());
}

TEST_F(ViewTest, TheCloseBoxIsTheCloseCommand) {
    window_->close();
    EXPECT_THAT(dialog_.events, ElementsAre("syscommand 61536", "clicked 2"));
}

TEST_F(ViewTest, EscapeAndReturnGoToTheDialog) {
    dialog_.GotoDlgCtrl(kList);
    dialog_.events.clear();
    QTest::keyClick(window_, Qt::Key_Return);
    QTest::keyClick(window_, Qt::Key_Escape);
    EXPECT_THAT(dialog_.events, ElementsAre("clicked 1000", "clicked 2"));
}

TEST_F(ViewTest, TheSystemMenuOffersTheAppendedItemOnABackgroundRightClick) {
    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) offered << action->text();
            if (action->data().toInt() == kAbout) menu->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QPoint background(window_->width() - 5, window_->height() - 5);
    ASSERT_EQ(window_->childAt(background), nullptr);
    QContextMenuEvent event(QContextMenuEvent::Mouse, background, window_->mapToGlobal(background));
    QApplication::sendEvent(window_, &event);
    EXPECT_THAT(offered, ElementsAre("&Move", "&Close\tAlt+F4", "&About Vardo..."));
    EXPECT_THAT(dialog_.events, ElementsAre("syscommand 16"));
}

TEST_F(ViewTest, AScreenshotIsAPictureOfTheWindow) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("pmr_qt_shot_" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "window.png").string();
    ASSERT_TRUE(SaveScreenshot(dialog_, path));
    QImage image(QString::fromStdString(path));
    EXPECT_EQ(image.size(), window_->size());
    std::filesystem::remove_all(dir);
}

// A modal dialog: its loop runs until the model ends it.
class ModalTest : public QtFixture {};

TEST_F(ModalTest, AClickOnOkEndsTheModalLoopWithIdok) {
    Dialog dialog(MakeTemplate(501, {MakeControl(IDOK, ControlKind::kDefPushButton, "OK",
                                                 BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 10, 50, 14)}));
    int shown = 0;
    backend_.OnModalShown([&](Dialog& modal) {
        ++shown;
        QTimer::singleShot(0, [&modal] {
            if (auto* ok = qobject_cast<QPushButton*>(FindView(modal)->WidgetFor(IDOK)))
                ok->click();
        });
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(FindView(dialog), nullptr);
}

TEST_F(ModalTest, EscapeEndsTheModalLoopWithIdcancel) {
    Dialog dialog(MakeTemplate(502, {MakeControl(IDCANCEL, ControlKind::kPushButton, "Cancel",
                                                 WS_TABSTOP, 10, 10, 50, 14)}));
    backend_.OnModalShown([](Dialog& modal) {
        QTimer::singleShot(
            0, [&modal] { QTest::keyClick(FindView(modal)->Window(), Qt::Key_Escape); });
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace dlg::qt::test
