// What start-up needs from a window system: message boxes, the debug window
// and the main window's modal run.
#pragma once

#include <string_view>

class ConfigApp;

class AppShell {
public:
    virtual ~AppShell() = default;
    // A box titled "Pelmar Configuration Utility" with a warning icon and an OK
    // button, always on top, without owner; returns when dismissed.
    virtual void MessageBox(std::string_view text) = 0;
    // Shows a line appended to the debug window's list.
    virtual void ShowDebugLine(std::string_view line) = 0;
    // Constructs the main window, runs it modally and destroys it.
    virtual void RunMainWindow(ConfigApp& app) = 0;
};
