// pmrctl: the pmrport configuration from the command line. Each group of
// subcommands lives in its own file and registers itself here.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "platform/device/device.h"
#include "platform/device/socket_provider.h"
#include "sim/simulator.h"
#include "tools/pmrctl/adapter_commands.h"
#include "tools/pmrctl/binding_commands.h"
#include "tools/pmrctl/config_commands.h"
#include "tools/pmrctl/device_commands.h"
#include "tools/pmrctl/journal_commands.h"
#include "tools/pmrctl/lun_commands.h"
#include "tools/pmrctl/poll_commands.h"
#include "tools/pmrctl/registry_commands.h"
#include "tools/pmrctl/scsi_commands.h"
#include "tools/pmrctl/set_command.h"
#include "tools/pmrctl/standard_output.h"

namespace {

// Callbacks run inside app.parse and report through `exitCode`, which they hold by reference, so
// it must stay in scope until parsing is done. A usage error gives 2 and an escaped exception 1.
int RunCommand(int argc, char** argv) {
    // Both provider kinds are registered before parsing, because by the time parse returns the
    // chosen subcommand has already run.
    dev::RegisterProviderKind(dev::SocketProviderKind());
    dev::RegisterProviderKind(sim::InProcessProviderKind());
    CLI::App app{"pmrctl: the pmrport adapter configuration from the command line"};
    app.require_subcommand(1);
    int exitCode = 0;
    AddRegistryCommands(app, exitCode);
    AddAdapterCommands(app, exitCode);
    AddJournalCommands(app, exitCode);
    AddPollCommands(app, exitCode);
    AddSetCommand(app, exitCode);
    AddBindingCommands(app, exitCode);
    AddLunCommands(app, exitCode);
    AddDeviceCommands(app, exitCode);
    AddScsiCommands(app, exitCode);
    AddConfigCommands(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // Success derives from ParseError in CLI11, so this handler has to come first; otherwise
        // --help would end with 2 instead of 0.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints. CLI11's own code, which differs by kind of error, is
        // dropped in favour of a single 2.
        app.exit(e);
        return 2;  // usage error
    } catch (const std::exception& e) {
        // Whatever escapes a command is reported, not an abort.
        std::fprintf(stderr, "pmrctl: %s\n", e.what());
        return 1;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    KeepRunningWhenTheReaderGoes();
    return FinishOutput(RunCommand(argc, argv));
}
