// Shell completion made from the command tables themselves, so that it
// follows every command and option: `pmrctl completion bash|zsh` prints a
// small script that asks `pmrctl complete -- WORD...` for the candidates.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace pmrctl {

// Adds both commands; call it after every other command is added.
void AddCompletionCommands(CLI::App& app, int& exitCode);

// What may stand in the last of `words` (the words after the program's name,
// the last being the one under the cursor, perhaps empty): commands, options,
// fixed words, adapter names from the hive, the WWPNs an adapter's driver
// sees; "<files>" where a file name goes. Unfiltered: the shell matches.
std::vector<std::string> CompletionCandidates(const CLI::App& app,
                                              const std::vector<std::string>& words);

}  // namespace pmrctl
