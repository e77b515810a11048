// The configuration history: history, history show, history keep,
// rollback and confirm.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

void AddHistoryCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
