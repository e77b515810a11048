/*
 * Puts a yes/no question before a subcommand: the prompt runs once the command's arguments are
 * parsed, so `question` can use them, and anything but a yes throws NotConfirmed.
 */
#include "tools/pmrctl/confirm.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>

bool Agrees(const std::string& answer) {
    std::string word;
    for (char c : answer) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return word == "y" || word == "yes";
}

void AskBefore(CLI::App& command, bool& yes, std::function<std::string()> question) {
    command.add_flag("-y,--yes", yes, "Do not ask before starting");
    command.parse_complete_callback([&yes, question = std::move(question)] {
        // Without a terminal on standard input the command goes on unasked, as with --yes.
        if (yes || !::isatty(STDIN_FILENO)) return;
        std::cerr << question() << " [y/N] " << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer) || !Agrees(answer))
            throw NotConfirmed("not confirmed, nothing done");
    });
}
