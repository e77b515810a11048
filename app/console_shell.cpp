/*
 * Prints to one stream what the windows would show. The main window's run becomes a report: it
 * loads the adapter table from the app's parameters, lists the adapters and reads the values of
 * the first.
 */
#include "app/console_shell.h"

#include "app/config_app.h"
#include "model/adapter_table.h"

void ConsoleShell::MessageBox(std::string_view text) {
    // A string_view need not end in a null, so its length goes along as the precision.
    std::fprintf(m_Out, "[%s] %.*s\n", kAppTitle, int(text.size()), text.data());
}

void ConsoleShell::ShowDebugLine(std::string_view line) {
    std::fprintf(m_Out, "debug: %.*s\n", int(line.size()), line.data());
}

void ConsoleShell::RunMainWindow(ConfigApp& app) {
    const ParameterSet& set = app.m_Parameters;
    std::fprintf(m_Out, "Service defaults loaded (OEMCode %u).\n", set.OEMCode);
    AdapterTable table = LoadAdapterTable(set);
    std::fprintf(m_Out, "Available Adapters: %zu\n", table.adapters.size());
    for (const auto& adapter : table.adapters) {
        std::fprintf(m_Out, "  %s\n", adapter->Description().c_str());
    }
    if (!table.adapters.empty()) table.adapters.front()->ReadValues();
    if (app.m_DebugDlg) MessageBox("Done with Debug Messages?");
}
