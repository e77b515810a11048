#include "app/config_app.h"

#include <chrono>

#include "app/app_shell.h"
#include "model/init_globals.h"
#include "platform/instance/single_instance.h"
#include "platform/log/debug_message.h"
#include "platform/registry/registry.h"

namespace {

constexpr auto kInstanceWait = std::chrono::milliseconds(100);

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

std::string InstanceLockDir() {
    const std::string& hive = reg::HivePath();
    const size_t slash = hive.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hive.substr(0, slash);
}

ConfigApp::~ConfigApp() { CloseDebugWindow(); }

bool ConfigApp::InitInstance(std::string_view commandLine) {
    SingleInstance instance(InstanceLockDir(), kInstanceLockName);
    if (!instance.Acquire(kInstanceWait)) {
        m_Outcome = Outcome::kAlreadyRunning;
        m_Shell.MessageBox("Application already running");
        return false;
    }
    if (InitGlobals(m_Parameters) != 0) {
        m_Outcome = Outcome::kDriverNotPresent;
        m_Shell.MessageBox("Driver is not present");
        return false;
    }
    if (HasDebugSwitch(commandLine)) OpenDebugWindow();

    m_Outcome = Outcome::kRan;
    m_Shell.RunMainWindow(*this);

    if (m_DebugDlg) {
        m_Shell.MessageBox("Done with Debug Messages?");
        CloseDebugWindow();
    }
    return false;
}

void ConfigApp::OpenDebugWindow() {
    if (m_DebugDlg) return;
    m_DebugDlg = std::make_unique<DebugDialog>(m_Shell);
    DebugDialog* dialog = m_DebugDlg.get();
    SetDebugSink([dialog](std::string_view line) { dialog->AddLine(line); });
}

void ConfigApp::CloseDebugWindow() {
    if (!m_DebugDlg) return;
    SetDebugSink(nullptr);
    m_DebugDlg.reset();
}
