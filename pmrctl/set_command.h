// pmrctl set: parameters of one adapter by name, checked whole and stored by
// the window's save (only values that differ from the service level).
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The command sets `exitCode`: 0 done, 1 failed or refused (a message on stderr).
void AddSetCommand(CLI::App& app, int& exitCode);

}  // namespace pmrctl
