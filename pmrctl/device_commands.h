// pmrctl remove, node-wwn, firmware, dump and reset-bus: the main window's
// side buttons, through the same model and driver code.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The commands set `exitCode`: 0 done, 1 failed or refused (a message on stderr).
void AddDeviceCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
