// pmrctl adapters|show|nodes|luns|memory: what the window shows of each
// adapter, read through the same Adapter code.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The commands set `exitCode`: 0 done, 1 failed (a message on stderr).
void AddAdapterCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
