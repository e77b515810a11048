// Start-up on a terminal: boxes and debug lines go to stderr, and the main
// window's run reports the adapters it would list.
#pragma once

#include <cstdio>

#include "app/app_shell.h"

class ConsoleShell : public AppShell {
public:
    explicit ConsoleShell(std::FILE* out = stderr) : m_Out(out) {}
    void MessageBox(std::string_view text) override;
    void ShowDebugLine(std::string_view line) override;
    void RunMainWindow(ConfigApp& app) override;

private:
    std::FILE* m_Out;
};
