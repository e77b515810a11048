// Write commands hold the program's single-instance lock while they change
// the hive, so they never write beside the window or another writer. Read
// commands never take it.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>

#include "platform/instance/single_instance.h"

// Adds "--wait SECONDS" to a write command: how long to wait for the lock
// (default 0, refuse at once).
void AddWaitOption(CLI::App& command, double& seconds);

// Takes the lock, waiting at most `seconds`. Null, after one line on stderr,
// when another holder kept it for the whole wait or it cannot be taken at all.
std::unique_ptr<SingleInstance> TakeWriteLock(double seconds);

// Runs `write` while holding the lock; 1 when the lock was not had.
int WithWriteLock(double seconds, const std::function<int()>& write);
