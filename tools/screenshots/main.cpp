// Pictures of the windows on the demo: the main window once per control
// profile row, each dialog it opens, the two selection dialogs of "Add
// Mapping" (row 1), the debug window with trace lines and the LUN mapping
// dialogs on the demo's first bound target:
//   pmr_screenshots DEMO_DIR OUT_DIR
// writes OUT_DIR/main-window-row-N.png, dialog-NAME.png, select-wwn.png,
// select-scsi-id.png, debug-window.png, lun-mapping.png and select-lun.png.
// Runs offscreen.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/wwn.h"
#include "model/adapter_table.h"
#include "model/init_globals.h"
#include "model/registry_paths.h"
#include "platform/device/device.h"
#include "platform/dialog/backend.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/qt_application.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/qt/screenshot.h"
#include "platform/dialog/templates.h"
#include "platform/dialog/user.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "resources/resource.h"
#include "sim/simulator.h"
#include "ui/config_dialog.h"
#include "ui/firmware_dialog.h"
#include "ui/lun_mapping.h"

namespace {

// The real windows, with every file dialog answered by the picture's script.
class DemoBackend : public dlg::qt::QtBackend {
  public:
    using QtBackend::QtBackend;
    // Accepts every request with the current `answer`, so the script must set `answer` before it
    // clicks anything that asks for a file.
    dlg::FileDialogAnswer ShowFileDialog(const dlg::FileDialogRequest&) override {
        return {true, answer};
    }
    std::string answer;
};

// A fresh hive made from the demo's registry file; false when it fails.
bool UseDemoHive(const std::string& demo, const std::string& hive) {
    // SQLite keeps its write-ahead log and shared memory beside the database. All three go, so
    // that nothing left by an interrupted run leaks into the new hive. Removing a file that does
    // not exist is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(hive + suffix);
    reg::UseHive(hive);
    const reg::RegFileResult imported = reg::ImportRegFile(demo + "/registry.reg");
    if (!imported.ok()) std::fprintf(stderr, "pmr_screenshots: %s\n", imported.message.c_str());
    return imported.ok();
}

// Closes the hive before deleting its files, so the database is not removed while it is still
// open.
void DropHive(const std::string& hive) {
    reg::CloseHive();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(hive + suffix);
}

// "Lun Mapping" on the first adapter with a bound target, then "MAP LUN" as
// its "Add" opens it.
bool ShootLunMapping(const std::string& demo, const std::string& out, dlg::qt::QtBackend& backend) {
    const std::string hive = std::filesystem::temp_directory_path() / "pmr-screenshot-lun.db";
    if (!UseDemoHive(demo, hive)) return false;
    ParameterSet parameters;
    if (InitGlobals(parameters) != 0) return false;
    AdapterTable table = LoadAdapterTable(parameters);
    bool saved = false;
    for (auto& adapter : table.adapters) {
        adapter->ReadValues();
        for (const TargetBinding& binding : adapter->Mapping().Bindings()) {
            if (saved) break;
            const int id = binding.scsiId;
            const std::string wwnText = driver::FormatWwn(binding.wwn);
            const std::string mapping = out + "/lun-mapping.png";
            const std::string select = out + "/select-lun.png";
            int shots = 0;
            // The handler runs twice, one call inside the other. For the mapping window it saves
            // the picture and sends "Add", which opens the LUN window and enters the handler
            // again; that inner window is saved and cancelled before the outer one is. It refers
            // to locals of this loop, so it serves this DoModal alone.
            backend.OnModalShown([&](dlg::Dialog& dialog) {
                if (dialog.TemplateId() == IDD_LUN_MAPPING) {
                    shots += dlg::qt::SaveScreenshot(dialog, mapping) ? 1 : 0;
                    dialog.SendCommand(IDC_ADD_LUN, dlg::BN_CLICKED);
                } else {
                    shots += dlg::qt::SaveScreenshot(dialog, select) ? 1 : 0;
                }
                dialog.EndDialog(dlg::IDCANCEL);
            });
            LunMapping dialog(adapter->UseReportLuns != 0, true);
            dialog.SetAdapter(*adapter);
            dialog.SetTarget(id, wwnText, adapter->FindNodeFcId(wwnText));
            dialog.DoModal();
            // Both pictures must succeed: one from each window makes 2. With less, `saved` stays
            // false and the next binding is tried, writing to the same two paths.
            saved = shots == 2;
            if (saved) std::printf("%s\n%s\n", mapping.c_str(), select.c_str());
        }
        if (saved) break;
    }
    // The adapters are destroyed while the hive is still open; DropHive then closes and deletes
    // it.
    table.adapters.clear();
    DropHive(hive);
    if (!saved) std::fprintf(stderr, "pmr_screenshots: the demo has no bound target\n");
    return saved;
}

// What to do in a window of a template once it is shown; a window left open
// is closed afterwards.
using Acts = std::map<int, std::function<void(dlg::Dialog&)>>;

// Runs the main window on a fresh copy of the demo hive with profile `row`.
bool RunOnDemo(const std::string& demo, int row, dlg::qt::QtBackend& backend, const Acts& acts) {
    // The row is part of the name, and row 1 is run twice; the second run starts clean because
    // UseDemoHive deletes the old files first.
    const std::string hive =
        std::filesystem::temp_directory_path() / ("pmr-screenshot-" + std::to_string(row) + ".db");
    if (!UseDemoHive(demo, hive)) return false;
    reg::Key service;
    reg::OpenKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service);
    // Written after the import, which could otherwise overwrite it, and before InitGlobals, so
    // that the window starts with the chosen profile.
    reg::SetDword(service, "OEMCode", uint32_t(row));

    ParameterSet parameters;
    if (InitGlobals(parameters) != 0) return false;
    backend.OnModalShown([&](dlg::Dialog& dialog) {
        const auto act = acts.find(dialog.TemplateId());
        if (act != acts.end()) act->second(dialog);
        // An act may have closed the window itself, as the OK click on the WWN selection does.
        // Ending it again would replace that result with a cancel and the next dialog would not
        // follow.
        if (!dialog.IsEnded()) dialog.EndDialog(dlg::IDCANCEL);
    });
    {
        // The inner scope destroys the window before DropHive takes the hive away.
        ConfigDialog window(parameters);
        window.DoModal();
    }
    DropHive(hive);
    // True means the window ran, not that pictures were saved; main finds missing ones by
    // comparing its two lists.
    return true;
}

// The debug window with lines as the program traces them, one of them
// holding a line break.
bool ShootDebugWindow(const std::string& out) {
    // Created without a modal loop, so the backend's OnModalShown handler plays no part: the
    // picture is taken directly and the window destroyed by hand.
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

// Each dialog the main window opens, on the demo's adapters (list order: model
// A, model B, model C, one without device), as a person would open it.
class SideDialogPictures {
  public:
    SideDialogPictures(std::string out, DemoBackend& backend)
        : m_Out(std::move(out)), m_Backend(backend) {}

    // A single DoModal yields all the pictures: showing the main window calls OnShown, which
    // clicks through the other dialogs and then ends it. A failed save is counted and the rest are
    // still taken.
    bool Take(const std::string& demo) {
        const std::string hive =
            std::filesystem::temp_directory_path() / "pmr-screenshot-dialogs.db";
        if (!UseDemoHive(demo, hive)) return false;
        ParameterSet parameters;
        if (InitGlobals(parameters) != 0) return false;
        const std::filesystem::path files =
            std::filesystem::temp_directory_path() / "pmr-screenshot-files";
        std::filesystem::create_directories(files);
        m_Image = (files / "image.awc").string();
        // An empty file is enough to give the file dialog's answer a path that exists.
        std::FILE* image = std::fopen(m_Image.c_str(), "wb");
        if (image != nullptr) std::fclose(image);
        m_Backend.OnModalShown([this](dlg::Dialog& dialog) { OnShown(dialog); });
        ConfigDialog window(parameters);
        window.DoModal();
        DropHive(hive);
        std::filesystem::remove_all(files);
        return m_Failed == 0;
    }

  private:
    void Save(const dlg::Dialog& dialog, const std::string& name) {
        const std::string path = m_Out + "/dialog-" + name + ".png";
        if (dlg::qt::SaveScreenshot(dialog, path)) {
            std::printf("%s\n", path.c_str());
        } else {
            std::fprintf(stderr, "pmr_screenshots: %s not saved\n", path.c_str());
            ++m_Failed;
        }
    }

    // Re-entered for each modal dialog that a click opens, so a nested dialog is pictured and
    // closed before the click that opened it returns.
    void OnShown(dlg::Dialog& dialog) {
        using namespace dlg::User;
        switch (dialog.TemplateId()) {
            case IDD_CONFIG:
                DriveMainWindow(static_cast<ConfigDialog&>(dialog));
                dialog.EndDialog(dlg::IDCANCEL);
                return;
            case IDD_PERFORMANCE:
                Save(dialog, "performance");
                break;
            case IDD_NETWORK:
                Click(dialog, IDC_ENABLE_NETWORKING);
                Save(dialog, "network");
                break;
            case IDD_ADAPTER_INFO:
                Save(dialog, "adapter-information");
                // Clicked after the save, since it opens the node WWN dialog modally; that one
                // gets its own picture in a nested call before this window closes.
                Click(dialog, IDC_CHANGE_NODE_WWN);
                break;
            case IDD_NODE_WWN:
                Type(dialog, IDC_NEW_NODE_ID, "5E0053A0");
                Save(dialog, "change-node-wwn");
                break;
            case IDD_REMOVE_ADAPTER:
                Save(dialog, "remove-adapter");
                break;
            case IDD_ABOUT:
                Save(dialog, "about");
                break;
            case IDD_MEMORY_DUMP:
                Type(dialog, IDC_MEMORY_OFFSET, "E00000");
                Type(dialog, IDC_MEMORY_COUNT, "200");
                Click(dialog, IDC_RELOAD);
                Save(dialog, "memory-dump");
                break;
            default:
                break;
        }
        // Cancel closes the dialog without confirming it, so the removal and the typed node WWN
        // are not accepted.
        dialog.EndDialog(dlg::IDCANCEL);
    }

    void DriveMainWindow(ConfigDialog& w) {
        using namespace dlg::User;
        Click(w, IDC_PERFORMANCE);
        Click(w, IDC_NETWORK);
        DoubleClick(w, IDC_ADAPTER_LIST, 0);
        SystemMenu(w, 0x0010);

        // The progress window as the download starts, then with its outcome.
        FirmwareDialog starting;
        if (starting.Create()) Save(starting, "firmware-downloading");
        starting.DestroyWindow();
        // Must precede the firmware click, during which ShowFileDialog returns this path.
        m_Backend.answer = m_Image;
        Click(w, IDC_FIRMWARE);
        // The firmware window is taken from the main window's list instead of arriving through
        // OnShown.
        if (!w.m_FirmwareWindows.empty()) Save(*w.m_FirmwareWindows.back(), "firmware");

        // Indexes follow the list order given above the class: 2 is model C, and 3 below is the
        // adapter without a device.
        Select(w, IDC_ADAPTER_LIST, 2);
        Click(w, IDC_MEMORY);
        Select(w, IDC_ADAPTER_LIST, 3);
        Click(w, IDC_REMOVE_ADAPTER);
    }

    std::string m_Out;
    DemoBackend& m_Backend;
    std::string m_Image;
    int m_Failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pmr_screenshots DEMO_DIR OUT_DIR\n");
        return 2;
    }
    const std::string demo = argv[1];
    const std::string out = argv[2];
    std::filesystem::create_directories(out);
    // Qt chooses its platform plugin when the application object is constructed, so this has to be
    // set before that.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    dev::RegisterProviderKind(sim::InProcessProviderKind());
    setenv("PMRPORT_DEVICES", ("sim:" + demo + "/fabric.json").c_str(), 1);
    dlg::UseTemplates(&dlg::Resources());
    dlg::qt::QtApplication application(argv[0]);
    DemoBackend backend(&dlg::Resources());
    dlg::BackendScope scope(backend);

    std::vector<std::string> wanted, saved;
    // Notes the path as wanted at once, but as saved only when the returned act succeeds. The act
    // keeps its own copy of `path`, because it runs after this call has returned.
    auto shoot = [&](const std::string& name) {
        const std::string path = out + "/" + name + ".png";
        wanted.push_back(path);
        return [&saved, path](dlg::Dialog& dialog) {
            if (dlg::qt::SaveScreenshot(dialog, path)) saved.push_back(path);
        };
    };
    for (int row = 0; row < 4; ++row) {
        if (!RunOnDemo(demo, row, backend,
                       {{IDD_CONFIG, shoot("main-window-row-" + std::to_string(row))}})) {
            return 1;
        }
    }
    // Made in the order the windows appear, since `wanted` and `saved` are compared in sequence.
    const auto wwn = shoot("select-wwn");
    const auto scsiId = shoot("select-scsi-id");
    const bool ran =
        RunOnDemo(demo, 1, backend,
                  {{IDD_CONFIG, [](dlg::Dialog& d) { dlg::User::Click(d, IDC_ADD_MAPPING); }},
                   {IDD_SELECT_WWN,
                    [&](dlg::Dialog& d) {
                        // A node is selected before the picture so that it shows there; OK then
                        // leads on to the SCSI ID dialog.
                        dlg::User::Select(d, IDC_NODE_LIST, 0);
                        wwn(d);
                        dlg::User::Click(d, dlg::IDOK);
                    }},
                   {IDD_SELECT_SCSI_ID, scsiId}});
    for (const std::string& path : saved) std::printf("%s\n", path.c_str());
    // Six pictures are expected by now, four rows and two selections; a missing one makes the
    // lists differ.
    if (!ran || saved != wanted) return 1;
    SideDialogPictures dialogs(out, backend);
    if (!dialogs.Take(demo)) return 1;
    if (!ShootDebugWindow(out)) return 1;
    return ShootLunMapping(demo, out, backend) ? 0 : 1;
}
