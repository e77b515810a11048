// How the history shows a change set and its values to a person.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/history.h"

// "Bus1Slot4" for a key at or below an adapter's key; "" for any other.
std::string AdapterOfKey(std::string_view keyPath);
// The key below the service key ("Bus1Slot4\ScsiMap"; the full path for a
// key elsewhere) and the value name: "Bus1Slot4\LinkDownTimer".
std::string PlaceText(const reg::ChangedValue& value);
// "(none)", "dword:0000002d", "\"text\"", "hex:01,02" (long data shortened);
// for a key entry "key" or "(none)".
std::string ImageText(const reg::ValueImage& image, bool key);
// "2026-12-17T00:40:00Z"
std::string TimeText(int64_t seconds);
// The adapters a set touched and how many values: "Bus1Slot4: 3 values".
std::string SetSummary(const reg::ChangeSet& set);
// "  [pending until ...]", "  [rolled back by 7]", "  [confirmed]",
// "  [undoes 5 on]" or "".
std::string StateNote(const reg::ChangeSet& set);
// One line a change set: "12  2026-12-17T00:40:00Z  root  pmrctl  Bus1Slot4: 2 values".
std::string SetLine(const reg::ChangeSet& set);
// One line a value: "Bus1Slot4\LinkDownTimer: dword:0000001e -> dword:0000002d".
std::string ChangeLine(const reg::ChangedValue& value);
