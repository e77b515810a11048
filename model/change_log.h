// Who changes the configuration: each change set this process records is
// also sent to the system log, one line a value.
#pragma once

#include <string>

#include "platform/registry/history.h"

// "change set 12 by alice (uid 1000), adapter Bus1Slot4: Bus1Slot4\LinkDownTimer:
// dword:0000001e -> dword:0000002d"; "service" for a value of no adapter.
std::string ChangeLogLine(const reg::ChangeSet& set, const reg::ChangedValue& value);
void LogChangeSet(const reg::ChangeSet& set);

// Records every save of this process as `program` running `command` (the
// command line, or "window") and logs each set.
void RecordChanges(const std::string& program, const std::string& command);
