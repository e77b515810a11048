// The options pmrctl takes before its command. --json is moved behind the
// command's words, where the command reads it (`pmrctl --json adapters`);
// --yes is the program's own and the destructive commands' (see confirm.h).
#pragma once

#include <string>
#include <vector>

namespace pmrctl {

struct GlobalOptions {
    bool json = false;  // --json anywhere on the line: failures also print JSON
    bool yes = false;   // --yes: nothing is asked
};

// The words after the program's name with each --json given before the
// command moved to the end (before a "--"); `found.json` says whether
// --json was given anywhere before a "--".
std::vector<std::string> MoveGlobalOptions(const std::vector<std::string>& words,
                                           GlobalOptions& found);

}  // namespace pmrctl
