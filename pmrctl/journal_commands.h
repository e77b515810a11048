// pmrctl journal: what the simulator daemon's devices received.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The command sets `exitCode`: 0 done, 1 failed (a message on stderr).
void AddJournalCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
