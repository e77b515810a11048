// The same change made in the window and with pmrctl, each on its own copy
// of one hive: the registry must end the same and the driver must receive
// the same changing requests (binding, unbinding, LUN unmapping, rescan).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/records.h"
#include "model/adapter.h"
#include "model/init_globals.h"
#include "model/mapping_texts.h"
#include "platform/dialog/combo_box.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/user.h"
#include "platform/registry/reg_file.h"
#include "resources/resource.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_daemon.h"
#include "tests/support/window_fixture.h"
#include "ui/config_dialog.h"
#include "ui/lun_mapping.h"
#include "ui/select_lun.h"

namespace {

using dlg::User::Click;
using dlg::User::KeyPress;
using dlg::User::Select;

// Port names in the documentation block 00-00-5E-00-53.
constexpr const char* kMapped = "200000005E005301";  // bound at 5, LUN 0 mapped to NT LUN 0
constexpr const char* kFree = "200000005E005302";    // present target, unbound
// Must equal the ScsiMap value of kMapped in kHive, because InLunMapping hands it to the dialog
// without looking it up.
constexpr int kMappedId = 5;

// Both sides run on this one description: the window on the simulator inside the test, and pmrctl
// on a daemon that reads it from a file. Bus 1 and slot 2 have to agree with the Bus1Slot2 key in
// kHive and in the commands.
const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "identity": {"revision": "0x03826101", "adapter_type": 1},
    "nodes": [
        {"wwpn": "200000005E005301", "fc_id": "0000E1",
         "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"},
                  {"lun": "0001000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"}]},
        {"wwpn": "200000005E005302", "fc_id": "0000E2",
         "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "TAPE", "revision": "2.0"}]},
        {"wwpn": "200000005E005303", "fc_id": "0000E3", "present": false}
    ]}]})";

// MapLuns stands on the service key, so the adapter gets it from there. It has to be on, or the
// LUN cases could change nothing.
const char* kHive = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000
"MapLuns"=dword:00000002

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000063

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2\ScsiMap]
"200000005E005301"=dword:00000005
"LunMapping200000005e005301"=hex:00,00,00,00,00,00,00,00,00,00,00,00
)";

// A request that changes something in the driver: its code and input, as
// pmrctl journal writes them.
using Request = std::pair<std::string, std::string>;

// Requests that only read are left out, so the window and pmrctl may query the driver in different
// ways and still compare equal.
bool Changes(uint32_t code) {
    return code == driver::kBindTarget || code == driver::kUnbindTarget ||
           code == driver::kUnmapLun || code == driver::kRescan;
}

// Two upper-case digits a byte with nothing between them. The result is compared as text with the
// input field of the pmrctl journal, so the format must stay the same as there.
std::string Hex(const std::vector<std::byte>& bytes) {
    std::string text;
    for (std::byte b : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", unsigned(b));
        text += digits;
    }
    return text;
}

// Gives the first row that begins with prefix, or -1 if there is none. rfind from position 0 can
// match only at the start, so a row may carry more text after the port name.
int IndexOf(const dlg::ListBox& list, const std::string& prefix) {
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.GetText(i).rfind(prefix, 0) == 0) return i;
    }
    return -1;
}

// One change told twice: as pmrctl arguments and as the steps PlayWindow takes. The two are not
// derived from each other, so an ID or LUN changed in one must be changed in the other.
struct SameChangeCase {
    const char* name;
    std::vector<std::string> pmrctl;
    // Plays the user in the window's test process; the Apply is its own.
    enum class Window { kBind, kRebind, kLunAdd, kLunDelete, kLunDisable } window;
};
void PrintTo(const SameChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowAndPmrctl : public WindowTest, public ::testing::WithParamInterface<SameChangeCase> {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        UseFabric(kFabric);
        std::ofstream(m_Dir + "/fabric.json") << kFabric;
        // Makes the cli directory as well, which must exist before the first pass of the loop
        // creates m_CliHive in it.
        std::filesystem::create_directories(m_Dir + "/cli/sockets");
        // Both hives get the same text, so a difference at the end comes from the change alone.
        // The window's hive is last on purpose: it stays the one in use for InitGlobals and the
        // dialogs.
        for (const std::string& path : {m_CliHive, m_Hive.Path()}) {
            reg::UseHive(path);
            const reg::RegFileResult imported = reg::ImportRegText(kHive);
            ASSERT_TRUE(imported.ok()) << imported.message;
            reg::CloseHive();
        }
        ASSERT_EQ(InitGlobals(m_Set), 0);
    }

    // The whole hive at `path` as .reg text.
    static std::string Export(const std::string& path) {
        // pmrctl is another process and opens the file itself, so this process closes its own
        // handle first. Both hives are exported this way, which leaves no difference in format
        // between the two texts.
        reg::CloseHive();
        const ProgramResult result =
            RunProgram(PMRCTL_PATH, {"registry", "export"}, {{"PMRPORT_REGISTRY", path}});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    std::vector<Request> WindowRequests() const {
        std::vector<Request> requests;
        for (const auto& entry : m_Sim->Requests()) {
            if (!Changes(entry.code)) continue;
            char code[16];
            // Written as the journal of pmrctl writes it, since the pairs are compared as strings.
            std::snprintf(code, sizeof code, "0x%X", entry.code);
            requests.emplace_back(code, Hex(entry.input));
        }
        return requests;
    }

    // pmrctl against the simulator daemon on the copy; what the driver received.
    std::vector<Request> RunPmrctl(const std::vector<std::string>& args) {
        // A new daemon for each call starts with an empty journal, so it holds just what this
        // command sent. The journal must be read before the function returns, because the daemon
        // is a local object and holds the record.
        SimDaemon daemon;
        const std::string sockets = m_Dir + "/cli/sockets";
        EXPECT_TRUE(daemon.Start(PMRPORT_SIM_EXE, m_Dir + "/fabric.json", sockets));
        const std::map<std::string, std::string> env{{"PMRPORT_REGISTRY", m_CliHive},
                                                     {"PMRPORT_DEVICES", "socket:" + sockets}};
        const ProgramResult result = RunProgram(PMRCTL_PATH, args, env);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const ProgramResult journal = RunProgram(PMRCTL_PATH, {"journal", "--json"}, env);
        EXPECT_EQ(journal.exitCode, 0) << journal.err;
        std::vector<Request> requests;
        const auto entries = nlohmann::json::parse(journal.out)["entries"];
        for (const auto& entry : entries) {
            // The journal has entries of other kinds too, and only requests carry over.
            if (entry["kind"] != "request") continue;
            const std::string code = entry["code"];
            // stoul with base 16 accepts the 0x in front. The number serves only for the filter;
            // the pair keeps the text as it came.
            if (Changes(uint32_t(std::stoul(code, nullptr, 16))))
                requests.emplace_back(code, entry["input"]);
        }
        return requests;
    }

    // The main window with the adapter selected: `act` plays the user, then Apply and leave.
    void InMainWindow(std::function<void(dlg::Dialog&)> act,
                      std::vector<std::pair<int, dlg::ScriptedBackend::DialogScript>> dialogs) {
        // The scripts are set before DoModal, which runs them and returns once the Escape has
        // closed the window. Apply must come before Escape, or the change would not be stored. The
        // dialogs that act opens on the way are answered by the scripts given in dialogs.
        ConfigDialog window(m_Set);
        m_Script.OnDialog(IDD_CONFIG, [&](dlg::Dialog& d) {
            act(d);
            Click(d, IDC_APPLY);
            KeyPress(d, 0, dlg::VK_ESCAPE);
        });
        for (auto& [id, answer] : dialogs) m_Script.OnDialog(id, answer);
        window.DoModal();
    }

    // The LUN Mapping dialog of the mapped target, then the save Apply makes.
    void InLunMapping(std::function<void(dlg::Dialog&)> act,
                      std::function<void(dlg::Dialog&)> selectLun = nullptr) {
        // Works on an Adapter of its own in place of the main window's. The values must be read
        // before the dialog gets the adapter, and WriteValues at the end stores what the dialog
        // changed in it. Attach takes the number, bus and slot that kFabric gives.
        Adapter adapter(m_Set);
        ASSERT_TRUE(adapter.Attach(0, 1, 2));
        adapter.ReadValues();
        LunMapping dialog(true, true);
        dialog.SetAdapter(adapter);
        dialog.SetTarget(kMappedId, kMapped, adapter.FindNodeFcId(kMapped));
        m_Script.OnDialog(IDD_LUN_MAPPING, [&](dlg::Dialog& d) {
            act(d);
            Click(d, dlg::IDOK);
        });
        // Only adding a LUN opens the selection dialog; deleting and disabling pass no script for
        // it.
        if (selectLun) m_Script.OnDialog(IDD_SELECT_LUN, selectLun);
        dialog.DoModal();
        adapter.WriteValues();
    }

    void PlayWindow(SameChangeCase::Window window) {
        using W = SameChangeCase::Window;
        // Makes a script that picks one SCSI ID. The row is found by its full text, so the list
        // does not need to have ID 7 in row 7. An ASSERT that fails inside a script leaves only
        // that script and not the test.
        auto pickId = [](int id) {
            return [id](dlg::Dialog& d) {
                const auto* ids = d.Item<dlg::ListBox>(IDC_SCSI_ID_LIST);
                ASSERT_TRUE(
                    Select(d, IDC_SCSI_ID_LIST, ids->FindStringExact(-1, ScsiIdEntryText(id))));
                Click(d, dlg::IDOK);
            };
        };
        switch (window) {
            case W::kBind:
                InMainWindow([](dlg::Dialog& d) { Click(d, IDC_ADD_MAPPING); },
                             {{IDD_SELECT_WWN,
                               [](dlg::Dialog& d) {
                                   const int at =
                                       IndexOf(*d.Item<dlg::ListBox>(IDC_NODE_LIST), kFree);
                                   ASSERT_TRUE(Select(d, IDC_NODE_LIST, at));
                                   Click(d, dlg::IDOK);
                               }},
                              {IDD_SELECT_SCSI_ID, pickId(7)}});
                break;
            case W::kRebind:
                InMainWindow(
                    [](dlg::Dialog& d) {
                        const int at = IndexOf(*d.Item<dlg::ListBox>(IDC_TARGET_LIST), kMapped);
                        ASSERT_TRUE(Select(d, IDC_TARGET_LIST, at));
                        Click(d, IDC_MODIFY_MAPPING);
                    },
                    {{IDD_SELECT_SCSI_ID, pickId(9)}});
                break;
            case W::kLunAdd:
                InLunMapping(
                    [](dlg::Dialog& d) { Click(d, IDC_ADD_LUN); },
                    [](dlg::Dialog& d) {
                        ASSERT_TRUE(Select(d, IDC_LUN_LIST, 0));  // 0001000000000000
                        auto* ntLun = d.Item<dlg::ComboBox>(IDC_NT_LUN);
                        ASSERT_TRUE(Select(d, IDC_NT_LUN, ntLun->FindStringExact(-1, "3")));
                        Click(d, dlg::IDOK);
                    });
                break;
            case W::kLunDelete:
                InLunMapping([](dlg::Dialog& d) {
                    // kHive holds a single mapping, so row 0 is LUN 0, the one the pmrctl case
                    // deletes.
                    ASSERT_TRUE(Select(d, IDC_LUN_LIST, 0));
                    Click(d, IDC_DELETE_LUN);
                });
                break;
            case W::kLunDisable:
                InLunMapping([](dlg::Dialog& d) { Click(d, IDC_DISABLE_LUN_MAPPING); });
                break;
        }
    }

    ParameterSet m_Set;
    // Initialized from m_Dir of the base class, which is complete by then. SetUp makes the
    // directory later, so nothing may open this path before that.
    const std::string m_CliHive = m_Dir + "/cli/registry.db";
};

TEST_P(WindowAndPmrctl, SameRegistryAndSameDriverRequests) {
    const std::string before = Export(m_CliHive);
    // Drops what the setup sent to the driver, so that WindowRequests sees only what the user's
    // steps caused.
    m_Sim->ClearJournal();
    PlayWindow(GetParam().window);
    const std::vector<Request> window = WindowRequests();
    const std::string windowHive = Export(m_Hive.Path());

    const std::vector<Request> command = RunPmrctl(GetParam().pmrctl);
    // Two empty lists would compare equal, so a window script that did nothing would pass without
    // this line. The last check does the same for the registry.
    EXPECT_FALSE(window.empty());
    EXPECT_EQ(command, window);
    EXPECT_EQ(Export(m_CliHive), windowHive);
    EXPECT_NE(windowHive, before) << "the change reached the hive";
}

using W = SameChangeCase::Window;
// The numbers repeat those in PlayWindow: ID 7 for the bind, ID 9 for the rebind and NT LUN 3 for
// the added LUN.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowAndPmrctl,
    ::testing::Values(
        SameChangeCase{"Bind", {"bind", "Bus1Slot2", kFree, "7"}, W::kBind},
        SameChangeCase{"Rebind", {"rebind", "Bus1Slot2", kMapped, "9"}, W::kRebind},
        SameChangeCase{
            "LunAdd", {"lunmap", "Bus1Slot2", kMapped, "add", "0001000000000000", "3"}, W::kLunAdd},
        SameChangeCase{"LunDelete",
                       {"lunmap", "Bus1Slot2", kMapped, "delete", "0000000000000000"},
                       W::kLunDelete},
        SameChangeCase{"LunDisable", {"lunmap", "Bus1Slot2", kMapped, "disable"}, W::kLunDisable}),
    test_support::CaseName());

}  // namespace
