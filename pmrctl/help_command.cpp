/*
 * Prints the help of the program or of the command its words lead to, walking down one subcommand
 * per word.
 */
#include "pmrctl/help_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pmrctl/command_support.h"

namespace pmrctl {

void AddHelpCommand(CLI::App& app, int& exitCode) {
    auto words = std::make_shared<std::vector<std::string>>();
    auto* help = app.add_subcommand("help", "Print the commands, or one command's options");
    help->add_option("COMMAND", *words, "a command, and its subcommand (config apply)");
    help->callback([&app, words, &exitCode] {
        CLI::App* command = &app;
        std::string path;
        std::string usage = app.get_name();
        for (const std::string& word : *words) {
            path += (path.empty() ? "" : " ") + word;
            // A command with an empty group is hidden, and asking for it by name gives the same
            // failure as an unknown one.
            const auto found = command->get_subcommands([&word](CLI::App* sub) {
                return sub->check_name(word) && !sub->get_group().empty();
            });
            if (found.empty()) {
                exitCode = Fail("no command \"" + path + "\" (see pmrctl help)");
                return;
            }
            command = found.front();
            // After "help config apply" the usage line holds the program's name followed by
            // "config apply".
            usage += " " + command->get_name();
        }
        // Through the formatter: App::help() would describe `help` itself,
        // the command being run.
        const std::string text =
            command->get_formatter()->make_help(command, usage, CLI::AppFormatMode::Normal);
        // Output is buffered, so a full disk or closed pipe may only show at the flush.
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
            exitCode = Fail("the help cannot be written");
    });
}

}  // namespace pmrctl
