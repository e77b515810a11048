// Pictures of the main window on the demo, one per control profile row, and
// of the debug window with trace lines:
//   pmr_screenshots DEMO_DIR OUT_DIR
// writes OUT_DIR/main-window-row-N.png and OUT_DIR/debug-window.png. Runs
// offscreen.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/init_globals.h"
#include "model/registry_paths.h"
#include "platform/device/device.h"
#include "platform/dialog/backend.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/qt_application.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/qt/screenshot.h"
#include "platform/dialog/templates.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "resources/resource.h"
#include "sim/simulator.h"
#include "ui/config_dialog.h"

namespace {

bool Shoot(const std::string& demo, const std::string& out, int row, dlg::qt::QtBackend& backend) {
    const std::string hive =
        std::filesystem::temp_directory_path() / ("pmr-screenshot-" + std::to_string(row) + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(hive + suffix);
    reg::UseHive(hive);
    const reg::RegFileResult imported = reg::ImportRegFile(demo + "/registry.reg");
    if (!imported.ok()) {
        std::fprintf(stderr, "pmr_screenshots: %s\n", imported.message.c_str());
        return false;
    }
    reg::Key service;
    reg::OpenKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service);
    reg::SetDword(service, "OEMCode", uint32_t(row));

    ParameterSet parameters;
    if (InitGlobals(parameters) != 0) return false;
    const std::string path = out + "/main-window-row-" + std::to_string(row) + ".png";
    bool saved = false;
    backend.OnModalShown([&](dlg::Dialog& dialog) {
        saved = dlg::qt::SaveScreenshot(dialog, path);
        dialog.EndDialog(dlg::IDCANCEL);
    });
    ConfigDialog window(parameters);
    window.DoModal();
    reg::CloseHive();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(hive + suffix);
    if (saved) std::printf("%s\n", path.c_str());
    return saved;
}

// The debug window with lines as the program traces them, one of them
// holding a line break.
bool ShootDebugWindow(const std::string& out) {
    dlg::Dialog window(IDD_DEBUG);
    if (!window.Create()) return false;
    auto* list = window.Item<dlg::ListBox>(IDC_DEBUG_LIST);
    for (const char* line : {"VKeyToItem: 28 0 3fb 66", "Adapter::SetAddLun added NT Lun: 2",
                             "Adapter::WriteValues: about to add lun: 2", "About to make LUN: 2",
                             "What is NeedRescan: 1\n", "VKeyToItem: 26 1 3fb 66"}) {
        list->AddString(line);
    }
    const std::string path = out + "/debug-window.png";
    const bool saved = dlg::qt::SaveScreenshot(window, path);
    window.DestroyWindow();
    if (saved) std::printf("%s\n", path.c_str());
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pmr_screenshots DEMO_DIR OUT_DIR\n");
        return 2;
    }
    const std::string demo = argv[1];
    const std::string out = argv[2];
    std::filesystem::create_directories(out);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    dev::RegisterProviderKind(sim::InProcessProviderKind());
    setenv("PMRPORT_DEVICES", ("sim:" + demo + "/fabric.json").c_str(), 1);
    dlg::UseTemplates(&dlg::Resources());
    dlg::qt::QtApplication application(argv[0]);
    dlg::qt::QtBackend backend(&dlg::Resources());
    dlg::BackendScope scope(backend);
    for (int row = 0; row < 4; ++row) {
        if (!Shoot(demo, out, row, backend)) return 1;
    }
    return ShootDebugWindow(out) ? 0 : 1;
}
