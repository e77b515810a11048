// The main window: the adapter list, the selected adapter's values, the
// target and poll lists, and the buttons that open the side dialogs.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/adapter.h"
#include "model/adapter_table.h"
#include "platform/dialog/dialog.h"
#include "ui/control_profile.h"
#include "ui/firmware_dialog.h"
#include "ui/target_panel.h"
#include "ui/value_binding.h"

class ConfigDialog : public dlg::Dialog, public TargetPanelHost {
  public:
    // `parameters` is the application's ParameterSet (an OEMCode of 4 or more
    // is reset to 0 when the window initialises).
    explicit ConfigDialog(ParameterSet& parameters);
    ~ConfigDialog() override;

    bool OnInitDialog() override;
    void OnSysCommand(int id, intptr_t param) override;
    int VKeyToItem(int listId, int key, int caretIndex) override;
    bool DestroyWindow() override;

    void OnSelchangeAdapterList();
    void OnDblclkAdapterList();
    void OnApply();
    bool SettingsChanged() const;
    int PromptToApply();
    void OnExit();
    void UpdateControls(bool active);

    // The panel's view of the window.
    Adapter* SelectedRecord() const override;  // the record at the selection of list 1019
    const ControlProfile* Profile() const override { return m_Profile; }
    EditRules ShownRules() const override;
    void MarkModified() override { m_Modified = 1; }

    // The side dialogs and requests of the selected adapter.
    void OnPerformance();
    void OnNetwork();
    void OnRemoveAdapter();
    void OnFirmware();
    void OnMemory();
    void OnResetBus();
    void OnHistory();

    std::optional<std::string> m_DriverVersion;
    std::array<std::unique_ptr<Adapter>, kMaxAdapters> m_Adapters;
    int m_AdapterCount = 0;
    int m_Selected = -1;
    int m_Modified = 0;
    std::array<ControlProfile, kProfileCount> m_Profiles{};
    const ControlProfile* m_Profile = nullptr;
    // Firmware progress windows, one per download: hidden after their OK,
    // destroyed with this window.
    std::vector<std::unique_ptr<FirmwareDialog>> m_FirmwareWindows;
    // The target list, the poll list and the check boxes tied to them.
    TargetPanel m_Panel{*this, *this};

  protected:
    void OpenLunMapping(Adapter& record, const LunMapRequest& request) override;

  private:
    void LoadControls(Adapter& record);
    void StoreControls(Adapter& record) const;
    uint32_t ShownValue(const ValueBinding& binding) const;  // as Apply would store it
    bool EnableAllowed(EnableRule rule) const;
    void DestroyRecords();

    ParameterSet& m_Parameters;
};
