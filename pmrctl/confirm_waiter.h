// The detached process that rolls back a change nobody confirmed in time,
// even once the shell that made it is gone.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// After a command: when it recorded a change waiting for confirmation,
// starts the waiter, notes its pid in the history and says so on stderr.
void StartConfirmationWaiter();

// The hidden command the waiter runs: "pmrctl wait-for-confirmation ID".
void AddWaiterCommand(CLI::App& app, int& exitCode);

}  // namespace pmrctl
