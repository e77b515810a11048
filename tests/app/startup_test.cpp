/*
 * Runs the utility's start-up from a command line and checks how it ends: the main window ran, the
 * driver was not present, or another copy held the lock. A test first imports registry values,
 * then queues the answers for the dialogs and message boxes it expects, and calls InitInstance
 * last, because the windows come up and are answered inside that call. Further tests follow the
 * --debug-messages switch, from parsing it to the lines in the debug window. The last two call the
 * debug message function directly, with no start-up around it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/config_app.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/user.h"
#include "platform/instance/single_instance.h"
#include "platform/log/debug_message.h"
#include "resources/resource.h"
#include "tests/support/case_name.h"
#include "tests/support/window_fixture.h"

namespace {

using namespace std::chrono_literals;

class StartupTest : public WindowTest {
  protected:
    // The values follow the service key as registry script lines, and the added newline ends the
    // last one, so callers leave it out.
    void Service(const std::string& values) { Import(RegKey() + values + "\n"); }

    // Runs start-up; the main window, when it comes, is left with "&Exit".
    ConfigApp::Outcome Run(const std::string& commandLine) {
        // InitInstance returns false even when the main window ran, so the result has to come from
        // LastOutcome. The debug window and the log must both be gone by the time it returns,
        // whatever the outcome.
        ConfigApp app;
        EXPECT_FALSE(app.InitInstance(commandLine));
        EXPECT_EQ(app.m_DebugDlg, nullptr);
        EXPECT_FALSE(logging::DebugLogOn());
        return app.LastOutcome();
    }

    // Queues one answer, so call it before each Run that should reach the main window. Without the
    // click on Exit nothing would end the dialog.
    void ExpectMainWindow() {
        m_Script.OnDialog(IDD_CONFIG, [](dlg::Dialog& d) { dlg::User::Click(d, IDC_EXIT); });
    }
};

TEST_F(StartupTest, RunsTheMainWindowWithTheServiceDefaults) {
    Service("\"Start\"=dword:00000001\n\"EDTOV\"=dword:00000bb8");
    Import(RegKey("\\Bus1Slot2"));
    m_Script.OnDialog(IDD_CONFIG, [](dlg::Dialog& d) {
        // The registry value is hexadecimal and the field shows decimal: 0xbb8 is 11 * 256 + 11 *
        // 16 + 8 = 3000.
        EXPECT_EQ(d.GetDlgItemText(IDC_EDTOV), "3000");
        dlg::User::Click(d, IDC_EXIT);
    });
    EXPECT_EQ(Run("/usr/bin/pmrcfg"), ConfigApp::Outcome::kRan);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(StartupTest, DriverNotInstalledAsBootOrSystemIsRefused) {
    // Start must be a number and must be 0 or 1, the values with which other tests get through.
    // The last case is the string "1", refused for its type although its text would pass.
    for (const char* start : {"dword:00000002", "dword:00000003", "dword:00000004", "\"1\""}) {
        Service(std::string("\"Start\"=") + start);
        m_Script.OnMessageBox("Driver is not present", dlg::IDOK);
        // The debug switch is given here on purpose: Run also checks that a refused start leaves
        // no debug window and no open log.
        EXPECT_EQ(Run("pmrcfg --debug-messages"), ConfigApp::Outcome::kDriverNotPresent) << start;
    }
    // The last record is the box of the final pass, so caption and style are checked once, after
    // the loop.
    const auto& box = m_Script.Record().back();
    EXPECT_EQ(box.caption, "Pelmar Configuration Utility");
    EXPECT_EQ(box.type, dlg::MB_OK | dlg::MB_ICONWARNING | dlg::MB_TOPMOST);
}

TEST_F(StartupTest, MissingServiceKeyIsRefused) {
    m_Script.OnMessageBox("Driver is not present", dlg::IDOK);
    EXPECT_EQ(Run("pmrcfg"), ConfigApp::Outcome::kDriverNotPresent);
}

TEST_F(StartupTest, SecondCopyIsRefusedWhileTheFirstHoldsTheLock) {
    Service("\"Start\"=dword:00000000");
    // The holder lives in this same process, so the lock has to keep out a second holder within
    // one process as well as one from another.
    instance::SingleInstance first(InstanceLockDir(), kInstanceLockName);
    ASSERT_EQ(first.Acquire(0ms), instance::SingleInstance::Result::kAcquired);
    m_Script.OnMessageBox("Application already running", dlg::IDOK);
    EXPECT_EQ(Run("pmrcfg"), ConfigApp::Outcome::kAlreadyRunning);

    // Nothing but the lock changes between the two runs, which shows that the refusal came from it
    // alone.
    first.Release();
    ExpectMainWindow();
    EXPECT_EQ(Run("pmrcfg"), ConfigApp::Outcome::kRan);
    // A wait of 0 ms succeeds only if the lock is already free, so start-up must have let go of it
    // by the time Run returned.
    EXPECT_EQ(first.Acquire(0ms), instance::SingleInstance::Result::kAcquired)
        << "start-up released the lock";
}

TEST_F(StartupTest, HiveFolderMissingTellsTheDriverIsNotPresent) {
    reg::HiveScope missing(m_Dir + "/no-such-folder/registry.db");
    m_Script.OnMessageBox("Driver is not present", dlg::IDOK);
    EXPECT_EQ(Run("pmrcfg"), ConfigApp::Outcome::kDriverNotPresent);
}

TEST_F(StartupTest, AHiveWithOurHeaderOnForeignTablesTellsTheDriverIsNotPresent) {
    const std::string path = m_Dir + "/foreign.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Builds a valid SQLite file whose header numbers are set but whose keys table has the single
    // column x. A check of the header alone would accept it, so the failure has to be caught when
    // the tables are used.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA application_id = 1347244616; PRAGMA user_version = 1;"
                           "CREATE TABLE keys (x)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    reg::HiveScope foreign(path);
    m_Script.OnMessageBox("Driver is not present", dlg::IDOK);
    EXPECT_EQ(Run("pmrcfg"), ConfigApp::Outcome::kDriverNotPresent);
}

TEST_F(StartupTest, LockOfAKilledHolderIsFree) {
    Service("\"Start\"=dword:00000000");
    // The child reports over this pipe whether it got the lock. The parent's read blocks until
    // then, so the first Run can't start before the lock is held.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        instance::SingleInstance held(InstanceLockDir(), kInstanceLockName);
        const char ok =
            held.Acquire(1000ms) == instance::SingleInstance::Result::kAcquired ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // The child must not return from here: it would carry on with the test body and the rest
        // of the test program as a second process. It keeps the lock until it is killed.
        for (;;) pause();
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    m_Script.OnMessageBox("Application already running", dlg::IDOK);
    EXPECT_EQ(Run("pmrcfg"), ConfigApp::Outcome::kAlreadyRunning);

    // SIGKILL can't be handled, so the destructor of held never runs and only the end of the
    // process can free the lock.
    kill(child, SIGKILL);
    // Waits until the child has really ended; a Run straight after kill could still find the lock
    // taken.
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    ExpectMainWindow();
    EXPECT_EQ(Run("pmrcfg"), ConfigApp::Outcome::kRan);
}

// One command line and whether it should open the debug window.
struct SwitchCase {
    const char* name;
    const char* commandLine;
    bool debugWindow;
};

class DebugSwitchTest : public StartupTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DebugSwitchTest, OnlyTheExactSwitchOpensTheLog) {
    Service("\"Start\"=dword:00000000");
    Import(RegKey("\\Bus1Slot2"));
    std::vector<std::string> lines;
    m_Script.OnDialog(IDD_CONFIG, [&](dlg::Dialog& d) {
        dlg::User::KeyPress(d, IDC_ADAPTER_LIST, dlg::VK_DOWN);
        dlg::User::KeyPress(d, IDC_ADAPTER_LIST, dlg::VK_UP);
        dlg::User::Click(d, IDC_EXIT);
    });
    // The closing question is queued only where the debug window is expected, with two answers for
    // the same text.
    if (GetParam().debugWindow) {
        m_Script.OnMessageBox("Done with Debug Messages?", dlg::IDOK)
            .OnMessageBox("Done with Debug Messages?", dlg::IDOK);
    }
    ConfigApp app;
    app.InitInstance(GetParam().commandLine);

    // The main window's own record is passed over; a modeless window can only be the debug window,
    // and its absence is what the false cases check.
    bool modeless = false;
    for (const auto& shown : m_Script.Record()) {
        if (shown.kind == dlg::ScriptedBackend::Shown::Kind::kModeless) {
            EXPECT_EQ(shown.templateId, IDD_DEBUG);
            modeless = true;
        }
    }
    EXPECT_EQ(modeless, GetParam().debugWindow);
}

// The switch counts only as a whole word in exact case. Space, tab, CR and LF separate words, the
// position doesn't matter, and an unquoted program path with spaces does no harm. Quotes are not
// stripped, so a quoted switch is a different word.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebugSwitchTest,
    ::testing::Values(SwitchCase{"Alone", "pmrcfg --debug-messages", true},
                      SwitchCase{"First", "pmrcfg --debug-messages other", true},
                      SwitchCase{"Last", "pmrcfg other --debug-messages", true},
                      SwitchCase{"Twice", "pmrcfg --debug-messages --debug-messages", true},
                      SwitchCase{"OtherSeparators", "pmrcfg\t--debug-messages\r\n", true},
                      SwitchCase{"PathWithSpaces", "/opt/Pelmar Tools/pmrcfg --debug-messages",
                                 true},
                      SwitchCase{"Capitalised", "pmrcfg --Debug-Messages", false},
                      SwitchCase{"Appended", "pmrcfg --debug-messagesX", false},
                      SwitchCase{"Quoted", "pmrcfg \"--debug-messages\"", false},
                      SwitchCase{"None", "pmrcfg", false}),
    test_support::CaseName());

TEST_F(StartupTest, DebugWindowCollectsTheKeyTracesInOrder) {
    Service("\"Start\"=dword:00000000");
    Import(RegKey("\\Bus1Slot2") + "\n" + RegKey("\\Bus1Slot3"));
    // Declared here instead of using Run because the handler below reads m_DebugDlg while
    // InitInstance is still running.
    ConfigApp app;
    std::vector<std::string> shown;
    m_Script.OnDialog(IDD_CONFIG, [&](dlg::Dialog& d) {
        dlg::User::KeyPress(d, IDC_ADAPTER_LIST, dlg::VK_DOWN);
        dlg::User::KeyPress(d, IDC_ADAPTER_LIST, dlg::VK_SPACE);
        // The list is copied before the click on Exit, since the debug window no longer exists
        // once InitInstance returns.
        auto* list = app.m_DebugDlg->Item<dlg::ListBox>(IDC_DEBUG_LIST);
        for (int i = 0; i < list->GetCount(); ++i) shown.push_back(list->GetText(i));
        dlg::User::Click(d, IDC_EXIT);
    });
    // The key presses in the main window's handler bring up this dialog, so its answer has to be
    // queued before InitInstance starts.
    m_Script.OnDialog(IDD_ADAPTER_INFO, [](dlg::Dialog& d) { dlg::User::Click(d, dlg::IDOK); });
    m_Script.OnMessageBox("Done with Debug Messages?", dlg::IDOK)
        .OnMessageBox("Done with Debug Messages?", dlg::IDOK);
    app.InitInstance("pmrcfg --debug-messages");
    // The first field is the key in hexadecimal: 28 for Down, 20 for Space. The second is the list
    // position before the key acts: 0 for Down, which moves to 1, where Space finds it.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"VKeyToItem: 28 0 3fb 66", "VKeyToItem: 20 1 3fb 66"}));
}

TEST_F(StartupTest, EscapeAndEnterLeaveTheDebugWindowOpen) {
    Service("\"Start\"=dword:00000000");
    Import(RegKey("\\Bus1Slot2"));
    ConfigApp app;
    std::vector<bool> visible;
    m_Script.OnDialog(IDD_CONFIG, [&](dlg::Dialog& d) {
        dlg::Dialog& debug = *app.m_DebugDlg;
        // Escape and Enter normally cancel or confirm a dialog. Both are sent to the same window
        // in turn, so the second result also depends on the first key having left it open.
        for (int key : {dlg::VK_ESCAPE, dlg::VK_RETURN}) {
            dlg::User::KeyPress(debug, IDC_DEBUG_LIST, key);
            visible.push_back(debug.IsWindow() && debug.IsWindowVisible());
        }
        dlg::User::Click(d, IDC_EXIT);
    });
    m_Script.OnMessageBox("Done with Debug Messages?", dlg::IDOK)
        .OnMessageBox("Done with Debug Messages?", dlg::IDOK);
    app.InitInstance("pmrcfg --debug-messages");
    EXPECT_EQ(visible, (std::vector<bool>{true, true}));
}

TEST(DebugMessageTest, OffDoesNotFormat) {
    // Stops the test if a sink is still active, because the next call would then follow the bad
    // pointer.
    ASSERT_FALSE(logging::DebugLogOn());
    // Formatting this would read through a bad pointer.
    EXPECT_EQ(logging::DebugMessage("%s", reinterpret_cast<const char*>(8)), 0);
}

TEST(DebugMessageTest, OnFormatsIntoOneBoundedLine) {
    std::vector<std::string> lines;
    {
        // The sink gets a view, so each line is copied into a string. The inner block ends the
        // scope before the lines are checked.
        logging::DebugSinkScope trace([&](std::string_view line) { lines.emplace_back(line); });
        EXPECT_EQ(logging::DebugMessage("What is NeedRescan: %x\n", 1), 22);
        // The return value is the full formatted length, 18 + 400 = 418, while the line delivered
        // is cut to 255 characters.
        EXPECT_EQ(logging::DebugMessage("m_NtLunSelected = %s", std::string(400, 'x').c_str()),
                  418);
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "What is NeedRescan: 1\n");
    EXPECT_EQ(lines[1].size(), 255u);
}

}  // namespace
