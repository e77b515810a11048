// pmrctl: the pmrport configuration from the command line. Each group of
// subcommands lives in its own file and registers itself here.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "model/change_log.h"
#include "platform/device/device.h"
#include "platform/device/socket_provider.h"
#include "platform/version/version.h"
#include "pmrctl/adapter_commands.h"
#include "pmrctl/binding_commands.h"
#include "pmrctl/command_support.h"
#include "pmrctl/completion.h"
#include "pmrctl/config_commands.h"
#include "pmrctl/confirm.h"
#include "pmrctl/confirm_waiter.h"
#include "pmrctl/device_commands.h"
#include "pmrctl/global_options.h"
#include "pmrctl/help_command.h"
#include "pmrctl/history_commands.h"
#include "pmrctl/journal_commands.h"
#include "pmrctl/lun_commands.h"
#include "pmrctl/parameters_command.h"
#include "pmrctl/poll_commands.h"
#include "pmrctl/registry_commands.h"
#include "pmrctl/scsi_commands.h"
#include "pmrctl/set_command.h"
#include "pmrctl/standard_output.h"
#include "pmrctl/write_lock.h"
#include "sim/simulator.h"

namespace pmrctl {
namespace {

constexpr char kEnvironment[] =
    "Global options go before the command: pmrctl --json adapters.\n"
    "\n"
    "Environment:\n"
    "  PMRPORT_REGISTRY   the registry hive (default /var/lib/pmrport/registry.db)\n"
    "  PMRPORT_DEVICES    the driver's devices: socket:DIR, the daemon's sockets,\n"
    "                     or sim:FABRIC.json, the simulator in process\n"
    "                     (default socket:/run/pmrport)\n"
    "  PMRPORT_TIMEOUT    seconds to wait for the daemon's answer (default 5)\n"
    "  PMRPORT_LOG_SOCKET a datagram socket for the change log lines in place\n"
    "                     of syslog(3)\n"
    "\n"
    "pmrctl help COMMAND shows a command's options; man pmrctl tells more.";

// The operand named `name` of a command, as given.
std::string Operand(const CLI::App* command, const std::string& name) {
    // The no-throw lookup gives null for an option the command lacks; that and an operand left out
    // both end as an empty string.
    const CLI::Option* option = command->get_option_no_throw(name);
    return option != nullptr && option->count() > 0 ? option->as<std::string>() : "";
}

// Firmware, remove and reset-bus ask on a terminal unless --yes.
void AskBeforeDestructive(CLI::App& app, bool& yes) {
    struct Question {
        const char* command;
        const char* text;  // %s: the adapter
    };
    constexpr Question kQuestions[] = {
        {"firmware", "Download the firmware image to %s?"},
        {"remove", "Delete the registry key of %s with everything stored under it?"},
        {"reset-bus", "Reset the SCSI bus of %s?"},
    };
    for (const Question& question : kQuestions) {
        // get_subcommand throws for a name that is not registered, and this runs outside
        // RunCommand's try block. Each name in the table must therefore match a command added
        // earlier.
        CLI::App* command = app.get_subcommand(question.command);
        // The question is built when it is asked, not here, because the operand has no value
        // before the parse. The text pointer is copied since question ends with the loop.
        AskBefore(*command, yes, [command, text = question.text] {
            const std::string adapter = Operand(command, "ADAPTER");
            // The "%s" that drops out leaves two characters to spare. "Reset the SCSI bus of %s?"
            // has 25 and "Bus1Slot2" 9, so 34 are set aside and resize cuts them to the 32
            // written. The extra 1 is the string's own terminator.
            std::string line(std::string(text).size() + adapter.size(), '\0');
            line.resize(std::snprintf(line.data(), line.size() + 1, text, adapter.c_str()));
            return line;
        });
    }
}

// The command line as the history records it.
std::string CommandLine(int argc, char** argv) {
    std::string line = "pmrctl";
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // An empty word would vanish and one with blanks would look like several, so these are
        // quoted: help "" is recorded as pmrctl help ''.
        const bool quote = word.empty() || word.find_first_of(" \t'\"") != std::string::npos;
        line += quote ? " '" + word + "'" : " " + word;
    }
    return line;
}

int RunCommand(int argc, char** argv) {
    // Both kinds are registered before the parse, because commands run within it and may open
    // devices of either kind.
    dev::RegisterProviderKind(dev::SocketProviderKind());
    dev::RegisterProviderKind(sim::InProcessProviderKind());
    CLI::App app{"pmrctl: the pmrport adapter configuration from the command line"};
    app.name("pmrctl");
    app.set_version_flag("--version", std::string("pmrctl ") + version::Text());
    app.footer(kEnvironment);
    app.require_subcommand(1);
    GlobalOptions global;
    app.add_flag("--json", global.json, "Print JSON; a failure also prints {\"error\": ...}");
    // trigger_on_parse stores the flag as soon as it is read instead of after all the words.
    app.add_flag("-y,--yes", global.yes, "Ask nothing before firmware, remove and reset-bus")
        ->trigger_on_parse();
    // Every command group keeps a reference to this variable, and the callback that runs sets it.
    int exitCode = 0;
    AddRegistryCommands(app, exitCode);
    AddAdapterCommands(app, exitCode);
    AddJournalCommands(app, exitCode);
    AddPollCommands(app, exitCode);
    AddSetCommand(app, exitCode);
    AddParametersCommand(app, exitCode);
    AddBindingCommands(app, exitCode);
    AddLunCommands(app, exitCode);
    AddDeviceCommands(app, exitCode);
    AddScsiCommands(app, exitCode);
    AddConfigCommands(app, exitCode);
    AddHistoryCommands(app, exitCode);
    AddWaiterCommand(app, exitCode);
    // Has to follow the groups above, which create the commands it looks up.
    AskBeforeDestructive(app, global.yes);
    AddHelpCommand(app, exitCode);
    AddCompletionCommands(app, exitCode);

    std::vector<std::string> words(argv + 1, argv + argc);
    words = MoveGlobalOptions(words, global);
    // Set before the parse so that a usage error can print its JSON document too.
    UseFailureJson(global.json);
    std::reverse(words.begin(), words.end());  // CLI11 takes them last first
    // Takes the original arguments, not the moved and reversed words, so the history shows what
    // was typed. It comes ahead of the overdue rollback and of the command itself.
    RecordChanges("pmrctl", CommandLine(argc, argv));
    RollBackOverdueChange();
    try {
        // The chosen command runs inside this call. The waiter on the next line is thus started
        // after the command has returned, and not at all if it threw.
        app.parse(words);
        StartConfirmationWaiter();
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints; CLI11's own code is dropped in favour of 2 for every
        // usage error.
        app.exit(e);
        PrintFailureJson(e.what());
        return 2;  // usage error
    } catch (const NotConfirmed& e) {
        return Fail(e.what());
    } catch (const std::exception& e) {
        // Whatever escapes a command is reported, not an abort.
        return Fail(e.what());
    }
    return exitCode;
}

}  // namespace
}  // namespace pmrctl

int main(int argc, char** argv) {
    // Comes before anything is printed. The command's exit code then passes through FinishOutput,
    // whose result is the one the process returns.
    pmrctl::KeepRunningWhenTheReaderGoes();
    return pmrctl::FinishOutput(pmrctl::RunCommand(argc, argv));
}
