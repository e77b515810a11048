// A change made with a time to confirm it: it stands once confirmed, and is
// rolled back when its time passes unconfirmed. While one waits, no other
// change is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Rolls back the pending sets whose time has passed (the earliest pending
// set and everything after it). Nullopt when none is overdue; else what
// happened, one line, for the caller to show.
std::optional<std::string> RollBackOverdue(int64_t now);

// Why a change cannot be made now: a change set waits for confirmation
// until its time. Empty when none waits.
std::string PendingRefusal();

// The earliest pending set's time to be confirmed by; 0 when none waits.
int64_t PendingDeadline();
