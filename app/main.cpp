// pmrcfg: the configuration utility for adapters run by the pmrport driver.
#include <string>

#include "app/config_app.h"
#include "platform/device/device.h"
#include "platform/device/socket_provider.h"
#include "platform/dialog/backend.h"
#include "platform/dialog/qt/display_check.h"
#include "platform/dialog/qt/qt_application.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/templates.h"
#include "sim/simulator.h"

int main(int argc, char** argv) {
    if (!dlg::qt::CheckDisplay("pmrcfg")) return 1;
    dev::RegisterProviderKind(dev::SocketProviderKind());
    dev::RegisterProviderKind(sim::InProcessProviderKind());
    std::string commandLine;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) commandLine += ' ';
        commandLine += argv[i];
    }
    dlg::UseTemplates(&dlg::Resources());
    dlg::qt::QtApplication application(argv[0]);
    dlg::qt::QtBackend backend(&dlg::Resources());
    dlg::BackendScope scope(backend);

    ConfigApp app;
    app.InitInstance(commandLine);
    return app.LastOutcome() == ConfigApp::Outcome::kRan ? 0 : 1;
}
