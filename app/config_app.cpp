/*
 * Runs the program from start to finish inside InitInstance: the instance lock, the parameter
 * load, the rollback of an overdue change, then the main window, with a debug window beside it on
 * request. Each early exit records its reason in m_Outcome, since the return value is false on
 * every path. The debug window is tied to the log sink that feeds it, so opening and closing
 * handle the two together.
 */
#include "app/config_app.h"

#include <chrono>
#include <ctime>

#include "model/change_log.h"
#include "model/init_globals.h"
#include "model/instance_lock.h"
#include "model/pending_confirmation.h"
#include "platform/instance/single_instance.h"
#include "platform/log/debug_message.h"
#include "ui/config_dialog.h"
#include "ui/warning_box.h"

namespace {

constexpr auto kInstanceWait = std::chrono::milliseconds(100);

// Compares whole words, so a longer word that merely contains the switch does not match. In
// "pmrcfg --debug-messages" the words span 0 to 6 and 7 to 23; no separator follows the second, so
// its end is taken from the size.
bool HasDebugSwitch(std::string_view commandLine) {
    constexpr std::string_view kSeparators = " \t\r\n";
    size_t pos = 0;
    while (pos < commandLine.size()) {
        const size_t begin = commandLine.find_first_not_of(kSeparators, pos);
        if (begin == std::string_view::npos) break;
        size_t end = commandLine.find_first_of(kSeparators, begin);
        if (end == std::string_view::npos) end = commandLine.size();
        if (commandLine.substr(begin, end - begin) == kDebugSwitch) return true;
        pos = end;
    }
    return false;
}

}  // namespace

ConfigApp::~ConfigApp() {
    CloseDebugWindow();
}

bool ConfigApp::InitInstance(std::string_view commandLine) {
    // A lock that cannot be made at all (no folder for it) is no refusal: the
    // driver check below tells what is wrong.
    instance::SingleInstance lock(InstanceLockDir(), kInstanceLockName);
    // The lock is a local of InitInstance, so it lives through the modal run below and not just
    // through this check.
    if (lock.Acquire(kInstanceWait) == instance::SingleInstance::Result::kHeldElsewhere) {
        m_Outcome = Outcome::kAlreadyRunning;
        ShowWarning(kAlreadyRunning);
        return false;
    }
    if (InitGlobals(m_Parameters) != 0) {
        m_Outcome = Outcome::kDriverNotPresent;
        ShowWarning(kDriverNotPresent);
        return false;
    }
    // The window's saves are recorded; a change left unconfirmed past its
    // time is rolled back before anything is shown.
    RecordChanges("pmrcfg", "window");
    if (const auto done = RollBackOverdue(std::time(nullptr))) {
        ShowWarning("The " + *done + ".");
        // The first load came before the rollback, so the parameters are loaded again for the
        // window.
        InitGlobals(m_Parameters);
    }
    auto mainWindow = std::make_unique<ConfigDialog>(m_Parameters);
    if (HasDebugSwitch(commandLine)) OpenDebugWindow();

    m_Outcome = Outcome::kRan;
    mainWindow->DoModal();

    if (m_DebugDlg) {
        ShowWarning(kDoneWithDebugMessages);
        CloseDebugWindow();
    }
    mainWindow.reset();
    return false;
}

void ConfigApp::OpenDebugWindow() {
    if (m_DebugDlg) return;
    m_DebugDlg = std::make_unique<DebugDialog>();
    m_DebugDlg->Create();
    DebugDialog* dialog = m_DebugDlg.get();
    // The sink keeps a bare pointer to the dialog, so it must be removed before the dialog goes.
    logging::SetDebugSink([dialog](std::string_view line) { dialog->AddLine(line); });
}

void ConfigApp::CloseDebugWindow() {
    if (!m_DebugDlg) return;
    // Detached first, so that a line logged during the teardown cannot reach a dialog being
    // destroyed.
    logging::SetDebugSink(nullptr);
    m_DebugDlg->DestroyWindow();
    m_DebugDlg.reset();
}
