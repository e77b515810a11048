// The application object: single instance, driver check, defaults, command
// line, debug window, and the main window's run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/debug_dialog.h"
#include "model/instance_lock.h"  // the lock start-up takes
#include "model/parameters.h"

inline constexpr const char* kDebugSwitch = "--debug-messages";

class ConfigApp {
  public:
    ConfigApp() = default;
    ~ConfigApp();
    ConfigApp(const ConfigApp&) = delete;
    ConfigApp& operator=(const ConfigApp&) = delete;

    // Runs the whole program; always returns false (no message loop follows).
    // `commandLine` is the whole command line, program path first.
    bool InitInstance(std::string_view commandLine);

    enum class Outcome { kNotStarted, kAlreadyRunning, kDriverNotPresent, kRan };
    Outcome LastOutcome() const { return m_Outcome; }

    ParameterSet m_Parameters;
    std::unique_ptr<DebugDialog> m_DebugDlg;

  private:
    void OpenDebugWindow();
    void CloseDebugWindow();

    Outcome m_Outcome = Outcome::kNotStarted;
};
