// Write commands hold the program's single-instance lock while they change
// the hive, so they never write beside the window or another writer. Read
// commands never take it.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>

#include "platform/instance/single_instance.h"

namespace pmrctl {

// Adds "--wait SECONDS" to a write command: how long to wait for the lock
// and for a change waiting for confirmation (default 0, refuse at once);
// and "--confirm-within SECONDS": the change is rolled back unless
// confirmed in time.
void AddWaitOption(CLI::App& command, double& seconds);
double ConfirmWithinSeconds();

// A change waiting for confirmation refuses other writes; confirming it or
// rolling it back is the exception.
enum class WhilePending { kRefuse, kProceed };

// Takes the lock, waiting at most `seconds`; a pending change past its time
// is rolled back first (and said so). Null, after one line on stderr, when
// another holder kept it for the whole wait, it cannot be taken at all, or
// a change waits for confirmation all that time.
std::unique_ptr<instance::SingleInstance> TakeWriteLock(
    double seconds, WhilePending pending = WhilePending::kRefuse);

// Runs `write` while holding the lock; 1 when the lock was not had.
int WithWriteLock(double seconds, const std::function<int()>& write);

// At start: a pending change past its time is rolled back when the lock is
// free, and said so on stderr.
void RollBackOverdueChange();

}  // namespace pmrctl
