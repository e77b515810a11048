// The main window on a temporary hive and a simulated fabric, for the side
// dialogs it opens: three adapter keys, the middle one without a device.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/init_globals.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/user.h"
#include "resources/resource.h"
#include "tests/support/window_fixture.h"
#include "ui/config_dialog.h"

namespace side_test {

// Made-up names: NAA 1 and 2 over addresses of the documentation block 00-00-5E-00-53.
inline constexpr const char* kPortWwn = "100000005E005301";
inline constexpr const char* kNodeWwn = "200000005E005301";

// Device 0 at Bus1Slot2 (model code from adapter_type), device 1 at Bus1Slot4;
// Bus1Slot3 has none. `extra` adds fields to device 0.
inline std::string Fabric(int adapterType = 1, const std::string& extra = "") {
    return R"({"devices": [{"number": 0, "bus": 1, "slot": 2,
        "identity": {"revision": "0x03826101", "adapter_type": )" +
           std::to_string(adapterType) + R"(, "port_wwn": ")" + kPortWwn + R"(", "node_wwn": ")" +
           kNodeWwn + "\"}" + extra +
           R"(}, {"number": 1, "bus": 1, "slot": 4,
        "identity": {"revision": "0x03826101", "adapter_type": 2}}]})";
}

class SideDialogTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_Sim = UseFabric(Fabric());
    }

    // Profile row 1 shows every button. `adapter` holds values of Bus1Slot2.
    void Configure(const std::string& service = "", const std::string& adapter = "") {
        Import(RegKey() + "\"Start\"=dword:00000000\n\"OEMCode\"=dword:00000001\n" + service +
               "\n\n" + RegKey("\\Bus1Slot2") + adapter + "\n\n" + RegKey("\\Bus1Slot3") +
               "\"EDTOV\"=dword:000000c8\n\n" + RegKey("\\Bus1Slot4"));
        ASSERT_EQ(InitGlobals(m_Set), 0);
    }

    // Runs the main window; `act` plays the user and must leave it. What is
    // queued with Then... answers what the main window opens, in order.
    void Run(std::function<void(ConfigDialog&)> act) {
        ConfigDialog window(m_Set);
        m_Script.OnDialog(IDD_CONFIG, [&](dlg::Dialog& d) { act(static_cast<ConfigDialog&>(d)); });
        for (auto& queue : m_Then) queue(m_Script);
        window.DoModal();
    }

    void Then(int templateId, dlg::ScriptedBackend::DialogScript answer) {
        m_Then.push_back([=](dlg::ScriptedBackend& s) { s.OnDialog(templateId, answer); });
    }
    void ThenBox(std::string text, int button) {
        m_Then.push_back([=](dlg::ScriptedBackend& s) { s.OnMessageBox(text, button); });
    }
    void ThenFileOpen(std::string path) {
        m_Then.push_back([=](dlg::ScriptedBackend& s) { s.OnFileOpen(path); });
    }
    void ThenFileSave(std::string path) {
        m_Then.push_back([=](dlg::ScriptedBackend& s) { s.OnFileSave(path); });
    }
    // "Settings have changed..." answered "&Continue".
    void ThenKeepEditsOnLeaving() {
        Then(IDD_SETTINGS_CHANGED, [](dlg::Dialog& d) { dlg::User::Click(d, dlg::IDCANCEL); });
    }
    void ThenCancelFile() {
        m_Then.push_back([](dlg::ScriptedBackend& s) { s.CancelFileDialog(); });
    }

    static std::vector<std::string> Items(dlg::Dialog& d, int id) {
        std::vector<std::string> items;
        auto* list = d.Item<dlg::ListBox>(id);
        for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetText(i));
        return items;
    }

    static bool Enabled(dlg::Dialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
    static bool Checked(dlg::Dialog& d, int id) {
        return d.IsDlgButtonChecked(id) == dlg::BST_CHECKED;
    }

    // Requests that reached the simulated driver with this code.
    std::vector<sim::JournalEntry> Requests(uint32_t code) const {
        std::vector<sim::JournalEntry> found;
        for (sim::JournalEntry& entry : m_Sim->Requests())
            if (entry.kind == sim::JournalEntry::Kind::Request && entry.code == code)
                found.push_back(std::move(entry));
        return found;
    }

    ParameterSet m_Set;
    std::vector<std::function<void(dlg::ScriptedBackend&)>> m_Then;
};

}  // namespace side_test
