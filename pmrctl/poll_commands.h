// pmrctl poll: the adapter's static poll list, changed as the window's Add
// Address and Delete Address and stored by the same save.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The commands set `exitCode`: 0 done, 1 failed or refused (a message on stderr).
void AddPollCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
