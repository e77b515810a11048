// `pmrctl help [COMMAND...]`: the commands, or one command's options, as
// --help prints them.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

void AddHelpCommand(CLI::App& app, int& exitCode);

}  // namespace pmrctl
