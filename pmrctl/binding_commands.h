// pmrctl bind|unbind|rebind: target bindings, queued on the adapter as the
// window's Add, Delete and Modify queue them and stored by the same save.
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// The commands set `exitCode`: 0 done, 1 failed or refused (a message on stderr).
void AddBindingCommands(CLI::App& app, int& exitCode);

}  // namespace pmrctl
