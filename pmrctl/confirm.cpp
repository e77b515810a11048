#include "pmrctl/confirm.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

namespace pmrctl {

namespace {

// "y" or "yes", in any case and between blanks, agrees; anything else, or
// the end of input, does not.
bool Agrees(const std::string& answer) {
    const size_t begin = answer.find_first_not_of(" \t\r");
    const size_t end = answer.find_last_not_of(" \t\r");
    if (begin == std::string::npos) return false;
    std::string word = answer.substr(begin, end - begin + 1);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "y" || word == "yes";
}

}  // namespace

void AskBefore(CLI::App& command, bool& yes, std::function<std::string()> question) {
    command.add_flag("-y,--yes", yes, "Do not ask before starting");
    command.parse_complete_callback([&yes, question = std::move(question)] {
        if (yes || !::isatty(STDIN_FILENO)) return;
        std::cerr << question() << " [y/N] " << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer) || !Agrees(answer))
            throw NotConfirmed("not confirmed, nothing done");
    });
}

}  // namespace pmrctl
