#include "app/debug_dialog.h"

#include "app/app_shell.h"

void DebugDialog::AddLine(std::string_view text) {
    m_Lines.emplace_back(text);
    m_Shell.ShowDebugLine(text);
}
