// Destructive commands ask before they start when a person is at a terminal;
// --yes answers for them, and a script (no terminal) is never asked.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>

namespace pmrctl {

// Thrown from the command line's parse when the question is answered "no";
// main reports it as a failure with nothing done.
struct NotConfirmed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Gives `command` a --yes flag bound to `yes` and asks `question()` before its
// callback runs, unless `yes` is set or standard input is not a terminal.
void AskBefore(CLI::App& command, bool& yes, std::function<std::string()> question);

}  // namespace pmrctl
