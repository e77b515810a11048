// pmrctl config export|apply: the whole configuration as one JSON document,
// and making the hive match such a document.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The commands set `exitCode`: 0 done (apply --check: nothing would change),
// 1 failed (a message on stderr), 3 apply --check: something would change.
void AddConfigCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
