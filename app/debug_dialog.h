// The debug message window: one list (1116) of trace lines in arrival order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class AppShell;

class DebugDialog {
public:
    explicit DebugDialog(AppShell& shell) : m_Shell(shell) {}
    void AddLine(std::string_view text);
    const std::vector<std::string>& Lines() const { return m_Lines; }

private:
    AppShell& m_Shell;
    std::vector<std::string> m_Lines;
};
