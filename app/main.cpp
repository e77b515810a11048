// pmrcfg: the configuration utility for adapters run by the pmrport driver.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/config_app.h"
#include "platform/device/device.h"
#include "platform/device/socket_provider.h"
#include "platform/dialog/backend.h"
#include "platform/dialog/qt/display_check.h"
#include "platform/dialog/qt/qt_application.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/templates.h"
#include "platform/version/version.h"
#include "sim/simulator.h"

namespace {

// The desktop entry and AppStream id the package installs.
constexpr char kDesktopEntry[] = "org.example.pmrcfg";

// --version and --help answer on stdout without a display; every other word
// is left to the program's own switch.
bool AnsweredOnStdout(int argc, char** argv) {
    // Starts at 1 to pass over the program name. The first of the two words found wins, so "--help
    // --version" prints the help alone.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--version") {
            std::printf("pmrcfg %s\n", version::Text());
            return true;
        }
        if (word == "--help") {
            std::printf(
                "Usage: pmrcfg [--debug-messages]\n"
                "The pmrport adapter configuration window (see pmrcfg(8)).\n\n"
                "  --debug-messages  also open the debug message window\n"
                "  --version         print the version and exit\n"
                "  --help            print this text and exit\n\n"
                "Environment:\n"
                "  PMRPORT_REGISTRY  the registry hive (default /var/lib/pmrport/registry.db)\n"
                "  PMRPORT_DEVICES   the driver devices, socket:DIR or sim:FABRIC.json\n"
                "                    (default socket:/run/pmrport)\n");
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnsweredOnStdout(argc, argv)) return 0;
    // Checked before the Qt application is built, so a failed check ends with status 1 before any
    // window code runs.
    if (!dlg::qt::CheckDisplay("pmrcfg")) return 1;
    // Both kinds that the help text names for PMRPORT_DEVICES are registered before InitInstance
    // runs.
    dev::RegisterProviderKind(dev::SocketProviderKind());
    dev::RegisterProviderKind(sim::InProcessProviderKind());
    std::string commandLine;
    for (int i = 0; i < argc; ++i) {
        // Joining with single spaces loses the argument boundaries: one quoted argument "a
        // --debug-messages" reaches HasDebugSwitch as two words and turns the debug window on.
        if (i > 0) commandLine += ' ';
        commandLine += argv[i];
    }
    dlg::UseTemplates(&dlg::Resources());
    dlg::qt::QtApplication application(argv[0], kDesktopEntry);
    dlg::qt::QtBackend backend(&dlg::Resources());
    dlg::BackendScope scope(backend);

    // Declared last and so destroyed first: ~ConfigApp may still have a debug window to close,
    // which needs the backend and the Qt application alive.
    ConfigApp app;
    app.InitInstance(commandLine);
    // InitInstance returns false even after a normal run, so the exit status comes from the
    // outcome: 0 for kRan, 1 when another instance holds the lock or the driver is not present.
    return app.LastOutcome() == ConfigApp::Outcome::kRan ? 0 : 1;
}
