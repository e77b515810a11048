// pmrctl lunmap: a bound target's LUN map, changed as the LUN Mapping dialog
// changes it (queued on the adapter) and stored by the same save.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The commands set `exitCode`: 0 done, 1 failed or refused (a message on stderr).
void AddLunCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
