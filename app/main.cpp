// pmrcfg: the configuration utility for adapters run by the pmrport driver.
#include <string>

#include "app/config_app.h"
#include "platform/dialog/templates.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) commandLine += ' ';
        commandLine += argv[i];
    }
    dlg::UseTemplates(&dlg::Resources());
    ConfigApp app;
    app.InitInstance(commandLine);
    return app.LastOutcome() == ConfigApp::Outcome::kRan ? 0 : 1;
}
