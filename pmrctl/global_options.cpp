/*
 * Reorders the words before they are parsed, so that a --json typed ahead of the command lands
 * among the command's own.
 */
#include "pmrctl/global_options.h"

#include <algorithm>

namespace pmrctl {

std::vector<std::string> MoveGlobalOptions(const std::vector<std::string>& words,
                                           GlobalOptions& found) {
    std::vector<std::string> moved;
    std::vector<std::string> rest;
    bool beforeCommand = true;
    bool afterSeparator = false;
    for (const std::string& word : words) {
        if (word == "--") afterSeparator = true;
        const bool json = !afterSeparator && word == "--json";
        if (json) found.json = true;
        if (json && beforeCommand) {
            moved.push_back(word);
            continue;
        }
        if (word.empty() || word[0] != '-' || word == "--") beforeCommand = false;
        rest.push_back(word);
    }
    // "--json a -- b" becomes "a --json -- b"; without a separator, find gives the end and the
    // words are appended.
    rest.insert(std::find(rest.begin(), rest.end(), "--"), moved.begin(), moved.end());
    return rest;
}

}  // namespace pmrctl
