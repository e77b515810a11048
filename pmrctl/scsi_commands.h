// pmrctl scsi: a target's raw INQUIRY and REPORT LUNS answers, also as the
// hexadecimal text the standard SCSI utilities read back with --inhex.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The command sets `exitCode`: 0 done, 1 failed (a message on stderr).
void AddScsiCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
