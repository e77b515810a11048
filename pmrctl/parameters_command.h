// pmrctl parameters: the parameter catalogue as an administrator reads it,
// each value name with its default, range, and the dialog, label and unit
// the window shows it with.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The command sets `exitCode`: 0 done, 1 for a name that is no parameter.
void AddParametersCommand(CLI::App& app, int& exitCode);

}  // namespace pmrctl
