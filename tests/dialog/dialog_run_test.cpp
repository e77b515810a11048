// Modal and modeless runs, posted commands, Enter and Escape, the system
// menu, boxes, file dialogs and the scripted backend's own failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/file_dialog.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/message_box.h"
#include "platform/dialog/templates.h"
#include "platform/dialog/user.h"
#include "tests/dialog/dialog_fixture.h"
#include "tests/dialog/template_builder.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_dialog.h"

namespace dlg::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Plays user actions against small dialogs and checks the results, the order of handler calls and
// what the backend recorded. A test queues its answers first, then calls DoModal, MessageBox or a
// file dialog, which takes the next answer from the queue. Script callbacks run inside DoModal, so
// the dialog and the locals they capture must outlive that call. The DialogRunTest cases report
// backend failures through the fixture, while the ScriptFailureTest cases provoke failures on
// purpose and read them from the backend.
constexpr int kApply = 1000, kExit = 1001, kEdit = 1014, kOpen = 1122;
constexpr int kAbout = 0x0010;

// Without the default button there is no kApply control at all, which leaves Enter in the edit box
// to fall back on IDOK. The caption is made from the id, for example "Dialog 102".
DialogTemplate Plain(int id, bool withDefault = true) {
    TemplateBuilder b(id, "Dialog " + std::to_string(id));
    b.EditBox(kEdit);
    if (withDefault) b.DefPush(kApply, "&Apply");
    b.Push(kExit, "&Exit").Push(IDOK, "OK").Push(IDCANCEL, "Cancel");
    return b;
}

using DialogRunTest = DialogTest;

// The two commands are posted before "apply done" is logged, yet the log has "apply done" first:
// posting only queues, and the queue is emptied once the handler returns. The posted IDOK then
// ends the dialog, so the script needs no second click.
TEST_F(DialogRunTest, PostedCommandsRunAfterTheHandlerInOrder) {
    RecordingDialog dialog(Plain(102));
    dialog.OnCommand(kApply, BN_CLICKED, [&] {
        dialog.PostCommand(kExit, BN_CLICKED);
        dialog.PostCommand(IDOK, BN_CLICKED);
        dialog.log.push_back("apply done");
    });
    dialog.Record(kExit, BN_CLICKED, "exit");
    m_Script.OnDialog(102, [&](Dialog& d) {
        EXPECT_TRUE(User::Click(d, kApply));
        EXPECT_TRUE(d.IsEnded());  // the posted OK ran before Click returned
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_THAT(dialog.log, ElementsAre("apply done", "exit"));
}

// The command posted during initialisation must run before the script callback starts, so "posted"
// stands between "init" and "user".
TEST_F(DialogRunTest, PostedFromOnInitDialogRunsBeforeTheUserActs) {
    struct Init : RecordingDialog {
        Init() : RecordingDialog(Plain(103)) { Record(kExit, BN_CLICKED, "posted"); }
        bool OnInitDialog() override {
            RecordingDialog::OnInitDialog();
            PostCommand(kExit, BN_CLICKED);
            log.push_back("init");
            return false;
        }
    } dialog;
    m_Script.OnDialog(103, [&](Dialog& d) {
        dialog.log.push_back("user");
        User::Click(d, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_THAT(dialog.log, ElementsAre("init", "posted", "user"));
}

// One key press, the control that has the focus, and what should follow. An empty log means that
// neither recorded button was clicked and the dialog's own OK or Cancel gave the result.
struct KeyCase {
    const char* name;
    bool withDefault;
    int focus;
    int key;
    int result;  // of DoModal
    std::vector<std::string> log;
};

class EnterEscapeTest : public DialogRunTest, public ::testing::WithParamInterface<KeyCase> {};

// The handlers end the dialog with 55 and 66, values that differ from IDOK and IDCANCEL, so the
// result alone tells which button the key reached.
TEST_P(EnterEscapeTest, KeyReachesTheRightButton) {
    const KeyCase& c = GetParam();
    RecordingDialog dialog(Plain(104, c.withDefault));
    dialog.OnCommand(kApply, BN_CLICKED, [&] {
        dialog.log.push_back("apply");
        dialog.EndDialog(55);
    });
    dialog.OnCommand(kExit, BN_CLICKED, [&] {
        dialog.log.push_back("exit");
        dialog.EndDialog(66);
    });
    m_Script.OnDialog(104, [&](Dialog& d) { EXPECT_TRUE(User::KeyPress(d, c.focus, c.key)); });
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.log, c.log);
}

// Enter on a push button clicks that button and not the default one, so kExit gives 66 although
// kApply is the default. From the edit box the same key gives 55.
INSTANTIATE_TEST_SUITE_P(
    Keys, EnterEscapeTest,
    ::testing::Values(KeyCase{"EnterOnEditClicksDefault", true, kEdit, VK_RETURN, 55, {"apply"}},
                      KeyCase{"EnterWithoutDefaultIsOk", false, kEdit, VK_RETURN, IDOK, {}},
                      KeyCase{"EnterOnPushButtonClicksIt", true, kExit, VK_RETURN, 66, {"exit"}},
                      KeyCase{"EscapeIsCancel", true, kEdit, VK_ESCAPE, IDCANCEL, {}},
                      KeyCase{"SpaceOnButtonClicksIt", true, kExit, VK_SPACE, 66, {"exit"}}),
    test_support::CaseName());

// Logs both stages of closing and passes each on to Dialog. Without the call to
// Dialog::OnSysCommand the close command would never turn into OnCancel, and without
// Dialog::OnCancel the dialog would stay open.
class SysDialog : public RecordingDialog {
  public:
    SysDialog() : RecordingDialog(Plain(102)) {}
    bool OnInitDialog() override {
        RecordingDialog::OnInitDialog();
        // The menu belongs to the dialog and exists by the time OnInitDialog runs, so items can be
        // appended here.
        SystemMenu* menu = GetSystemMenu(false);
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, kAbout, "&About Vardo...");
        return false;
    }
    void OnSysCommand(int id, intptr_t param) override {
        log.push_back("OnSysCommand " + std::to_string(id) + " " + std::to_string(param));
        Dialog::OnSysCommand(id, param);
    }
    void OnCancel() override {
        log.push_back("OnCancel");
        Dialog::OnCancel();
    }
};

// 61536 is 0xF060, the value of SC_CLOSE. The close box goes through OnSysCommand first and
// reaches OnCancel from there.
TEST_F(DialogRunTest, CloseBoxIsTheCloseCommandWhichCancels) {
    SysDialog dialog;
    m_Script.OnDialog(102, [](Dialog& d) { EXPECT_TRUE(User::CloseBox(d)); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_THAT(dialog.log, ElementsAre("OnSysCommand 61536 0", "OnCancel"));
}

// CloseBox still returns true because the box exists and was clicked. The disabled Cancel button
// turns the command into one beep, and the script has to leave through OK.
TEST_F(DialogRunTest, CloseBoxDoesNothingWhileCancelIsDisabled) {
    SysDialog dialog;
    m_Script.OnDialog(102, [](Dialog& d) {
        d.GetDlgItem(IDCANCEL)->EnableWindow(false);
        EXPECT_TRUE(User::CloseBox(d));
        EXPECT_FALSE(d.IsEnded());
        User::Click(d, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(m_Script.Beeps(), 1);
}

// kAbout is 0x0010, logged as 16. The id 0x20 was not appended, so it is refused without reaching
// OnSysCommand, and Escape goes to OnCancel without a system command: the log has only two
// entries.
TEST_F(DialogRunTest, AppendedSystemMenuItemReachesOnSysCommand) {
    SysDialog dialog;
    m_Script.OnDialog(102, [](Dialog& d) {
        EXPECT_TRUE(User::SystemMenu(d, kAbout));
        EXPECT_FALSE(User::SystemMenu(d, 0x20));  // not in the menu
        User::KeyPress(d, 0, VK_ESCAPE);
    });
    dialog.DoModal();
    EXPECT_THAT(dialog.log, ElementsAre("OnSysCommand 16 0", "OnCancel"));
}

TEST_F(DialogRunTest, DialogWithoutSystemMenuHasNoCloseBox) {
    DialogTemplate tmpl = Plain(142);
    // Changes this test's own copy of the template. The style must be cleared before the Dialog is
    // built from it.
    tmpl.style &= ~WS_SYSMENU;
    Dialog dialog(tmpl);
    m_Script.OnDialog(142, [](Dialog& d) {
        EXPECT_EQ(d.GetSystemMenu(), nullptr);
        EXPECT_FALSE(User::CloseBox(d));
        User::Click(d, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// The inner DoModal runs inside the outer click on kApply, so that click returns only after the
// inner dialog has ended. The answers are queued outer first because that is the order in which
// the dialogs open, and the record keeps the same order.
TEST_F(DialogRunTest, NestedModalDialogBlocksItsOwnerUntilItEnds) {
    Dialog inner(Plain(144));
    RecordingDialog outer(Plain(139));
    int innerResult = 0;
    outer.OnCommand(kApply, BN_CLICKED, [&] { innerResult = inner.DoModal(); });
    m_Script.OnDialog(139, [&](Dialog& d) {
        EXPECT_TRUE(User::Click(d, kApply));
        EXPECT_TRUE(User::Click(d, IDOK));
    });
    m_Script.OnDialog(144, [&](Dialog& d) {
        EXPECT_FALSE(User::Click(outer, kExit));  // the owner is blocked
        EXPECT_TRUE(User::Click(d, IDCANCEL));
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(innerResult, IDCANCEL);
    EXPECT_FALSE(inner.IsWindow());
    ASSERT_THAT(m_Script.Record(), SizeIs(2));
    EXPECT_EQ(m_Script.Record()[0].templateId, 139);
    EXPECT_EQ(m_Script.Record()[1].templateId, 144);
    EXPECT_EQ(m_Script.Record()[1].answer, IDCANCEL);
}

// A progress window made on the heap that deletes itself when destroyed.
class Progress : public Dialog {
  public:
    // The flag is the caller's and must outlive the window, as it is written during destruction.
    explicit Progress(bool* gone) : Dialog(Plain(133)), m_Gone(gone) {}
    // The flag is set before the delete because no member may be touched afterwards. This also
    // means that the object must come from new.
    void PostNcDestroy() override {
        *m_Gone = true;
        delete this;
    }

  private:
    bool* m_Gone;
};

// OK on a modeless dialog only hides it: the window still exists, but a further click is refused.
// DestroyWindow then leads to PostNcDestroy, which frees the object, so progress must not be used
// after that call. Create takes no scripted answer but does leave a record.
TEST_F(DialogRunTest, ModelessWindowHidesOnEndAndGoesOnDestroy) {
    bool gone = false;
    auto* progress = new Progress(&gone);
    ASSERT_TRUE(progress->Create());
    EXPECT_TRUE(progress->IsWindowVisible());
    EXPECT_TRUE(User::Click(*progress, IDOK));
    EXPECT_FALSE(progress->IsWindowVisible());
    EXPECT_TRUE(progress->IsWindow());
    EXPECT_FALSE(User::Click(*progress, IDOK));
    EXPECT_TRUE(progress->DestroyWindow());
    EXPECT_TRUE(gone);
    ASSERT_THAT(m_Script.Record(), SizeIs(1));
    EXPECT_EQ(m_Script.Record()[0].kind, ScriptedBackend::Shown::Kind::kModeless);
}

// A double click selects the row first, and the selection handler destroys the window in the
// middle of the action. The action must stop there and still return true, while later clicks on
// the dead window return false.
TEST_F(DialogRunTest, HandlerThatDestroysItsWindowEndsTheAction) {
    RecordingDialog dialog(TemplateBuilder(142, "Debug").List(1116).Build());
    dialog.OnCommand(1116, LBN_SELCHANGE, [&] { dialog.DestroyWindow(); });
    ASSERT_TRUE(dialog.Create());
    dialog.Item<ListBox>(1116)->AddString("line");
    EXPECT_TRUE(User::DoubleClick(dialog, 1116, 0));
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_FALSE(User::Click(dialog, 1116));
}

// The dialog is given only an id, so its template comes from the set made current by
// TemplatesScope. The changed caption shows that the template was taken from this set.
TEST_F(DialogRunTest, DialogFoundByTemplateId) {
    ResourceSet resources;
    resources.dialogs[137] = Plain(137);
    resources.dialogs[137].caption = "Settings have changed...";
    TemplatesScope templates(&resources);
    Dialog dialog(137);
    m_Script.OnDialog(137, [](Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Settings have changed...");
        User::Click(d, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// The first answer matches the whole text and the second uses a predicate, with a description to
// name it. The type is recorded with all its flags, including MB_TOPMOST.
TEST_F(DialogRunTest, MessageBoxesAreAnsweredInOrder) {
    m_Script.OnMessageBox("Address must be up to 6 hex digits", IDOK)
        .OnMessageBox(
            [](const MessageBoxRequest& box) { return box.text.starts_with("Done with"); }, IDOK,
            "the done box");
    EXPECT_EQ(MessageBox("Address must be up to 6 hex digits", "pmrcfg", MB_OK), IDOK);
    EXPECT_EQ(MessageBox("Done with Debug Messages?", "Pelmar Configuration Utility",
                         MB_OK | MB_ICONWARNING | MB_TOPMOST),
              IDOK);
    ASSERT_THAT(m_Script.Record(), SizeIs(2));
    EXPECT_EQ(m_Script.Record()[1].caption, "Pelmar Configuration Utility");
    EXPECT_EQ(m_Script.Record()[1].type, MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

// The default extension is added only when the file name has none. The dot in "/tmp/old.set/hba"
// belongs to the directory, so .dmp is added, while "a.dmp.bak" already ends in an extension and
// stays as it is. The fourth answer, the cancel, goes to the open dialog.
TEST_F(DialogRunTest, FileDialogsAddTheDefaultExtensionAndCancel) {
    m_Script.OnFileSave("/tmp/logs/hba")
        .OnFileSave("/tmp/old.set/hba")
        .OnFileSave("/tmp/a.dmp.bak")
        .CancelFileDialog();
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        FileDialog save(false, "dmp", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        "Memory Dump|*.dmp||");
        ASSERT_EQ(save.DoModal(), IDOK);
        paths.push_back(save.GetPathName());
    }
    EXPECT_THAT(paths, ElementsAre("/tmp/logs/hba.dmp", "/tmp/old.set/hba.dmp", "/tmp/a.dmp.bak"));
    // 0x1006 is 0x1000, 0x4 and 0x2 together, the three flags compared below. The filter string is
    // a name and its patterns separated by a bar, with semicolons between patterns and a double
    // bar at the end.
    FileDialog open(true, "", "", 0x1006, "Firmware|*.awc;*.prg;*.dwc||");
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    ASSERT_THAT(m_Script.Record(), SizeIs(4));
    const FileDialogRequest& asked = m_Script.Record()[3].file;
    EXPECT_TRUE(asked.open);
    EXPECT_EQ(asked.flags, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    ASSERT_THAT(asked.filters, SizeIs(1));
    EXPECT_EQ(asked.filters[0].name, "Firmware");
    EXPECT_THAT(asked.filters[0].patterns, ElementsAre("*.awc", "*.prg", "*.dwc"));
}

// The scripted backend's own failures, seen from a backend without the
// fixture's failure sink.
class ScriptFailureTest : public ::testing::Test {
  protected:
    ScriptedBackend m_Script;
    // Declared after m_Script because it is constructed from it, and so destroyed before it.
    BackendScope m_Scope{m_Script};
};

TEST_F(ScriptFailureTest, UnansweredDialogFailsWithItsTemplateIdAndIsCancelled) {
    Dialog dialog(Plain(137));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_THAT(m_Script.Failures(), SizeIs(1));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("unexpected dialog 137"));
}

// The answer that does not match stays in the queue. Verify therefore returns two entries, the
// failure and the unused answer for 129.
TEST_F(ScriptFailureTest, AnswerForAnotherDialogFailsNamingBoth) {
    m_Script.OnDialog(129, [](Dialog& d) { User::Click(d, IDOK); });
    Dialog dialog(Plain(132));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_THAT(m_Script.Failures(), SizeIs(1));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("unexpected dialog 132"));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("dialog 129"));
    EXPECT_THAT(m_Script.Verify(), SizeIs(2));  // and the answer was never used
}

// kExit has no handler in a plain Dialog, so the click ends nothing. The backend then cancels the
// dialog itself, so that DoModal can return.
TEST_F(ScriptFailureTest, ScriptThatLeavesTheDialogOpenFails) {
    m_Script.OnDialog(135, [](Dialog& d) { User::Click(d, kExit); });
    Dialog dialog(Plain(135));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_THAT(m_Script.Failures(), SizeIs(1));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("dialog 135"));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("still open"));
}

// An unanswered MB_OK box still returns IDOK. IDYES is 6, which an OK and Cancel box does not
// have, so that box returns IDCANCEL and the failure names the number.
TEST_F(ScriptFailureTest, UnexpectedBoxAndWrongButtonFail) {
    EXPECT_EQ(MessageBox("Application already running", "Pelmar Configuration Utility", MB_OK),
              IDOK);
    m_Script.OnMessageBox("Settings have changed", IDYES);
    EXPECT_EQ(MessageBox("Settings have changed", "", MB_OKCANCEL), IDCANCEL);
    ASSERT_THAT(m_Script.Failures(), SizeIs(2));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("\"Application already running\""));
    EXPECT_THAT(m_Script.Failures()[1], HasSubstr("no button 6"));
}

// The scripted path is checked against the disk because of OFN_FILEMUSTEXIST, and the caller sees
// a cancelled dialog.
TEST_F(ScriptFailureTest, FileThatMustExistButDoesNotFails) {
    m_Script.OnFileOpen("/nonexistent/firmware.awc");
    FileDialog open(true, "", "", OFN_FILEMUSTEXIST, "Firmware|*.awc||");
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    ASSERT_THAT(m_Script.Failures(), SizeIs(1));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("/nonexistent/firmware.awc"));
}

// The result is -1 and not IDCANCEL, so a dialog that could not be made differs from one that was
// cancelled.
TEST_F(ScriptFailureTest, MissingTemplateFailsTheRun) {
    Dialog dialog(4242);
    EXPECT_EQ(dialog.DoModal(), -1);
    ASSERT_THAT(m_Script.Failures(), SizeIs(1));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("4242"));
}

// The click counts as done even though its handler threw. The failure carries the exception's text
// and the control id, 1000 for kApply.
TEST_F(ScriptFailureTest, ExceptionInAHandlerStaysInsideTheDialog) {
    RecordingDialog dialog(Plain(140));
    dialog.OnCommand(kApply, BN_CLICKED, [] { throw std::runtime_error("boom"); });
    m_Script.OnDialog(140, [](Dialog& d) {
        EXPECT_TRUE(User::Click(d, kApply));
        EXPECT_TRUE(User::Click(d, IDOK));  // the dialog still works
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_THAT(m_Script.Failures(), SizeIs(1));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("boom"));
    EXPECT_THAT(m_Script.Failures()[0], HasSubstr("control 1000"));
}

}  // namespace
}  // namespace dlg::test
