// pmrctl registry export|import: .reg text in and out of the hive.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The commands set `exitCode`: 0 done, 1 failed (a message on stderr).
void AddRegistryCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
