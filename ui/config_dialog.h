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
#include "model/mapping_edit.h"
#include "model/mapping_texts.h"
#include "platform/dialog/dialog.h"
#include "ui/control_profile.h"
#include "ui/firmware_dialog.h"
#include "ui/value_binding.h"

// What "Lun Map" gives the Lun Mapping dialog.
struct LunMapRequest {
    bool useReportLuns = false;      // "Use Report LUNs" is ticked
    bool showDisableButton = false;  // the profile shows the LUN-mapping check boxes
    int scsiId = -1;
    std::string wwn;
    uint32_t fcId = 0;  // 0 when the node list does not hold the target
};

inline constexpr const char* kAddressFormat = "Address must be up to 6 hex digits";
inline constexpr const char* kPollListFull =
    "The poll list is full: an adapter polls at most 512 addresses";

class ConfigDialog : public dlg::Dialog {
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

    // The target mapping panel.
    void OnAddAddress();
    void OnDeleteAddress();
    void OnAddMapping();
    void OnModifyMapping();
    void OnDeleteMapping();
    void OnLunMap();
    void OnEnableFailover();
    void OnMultiplePaths();
    void OnLunMapping();
    void OnSelchangeTargetList();
    void OnSetfocusTargetList();
    void OnKillfocusTargetList();
    void OnSelchangePollList();
    void OnSetfocusPollList();
    void OnKillfocusPollList();
    void OnSetfocusClearSelections();  // edits 1008, 1009, 1014 and list 1019
    void OnChangePollAddress();

    Adapter* SelectedRecord() const;  // the record at the selection of list 1019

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
    int m_PollSelSaved = -1;
    int m_MapSelSaved = -1;
    int m_Selected = -1;
    bool m_NoPollSel = true;
    bool m_NoMapSel = true;
    int m_Modified = 0;
    std::array<ControlProfile, kProfileCount> m_Profiles{};
    const ControlProfile* m_Profile = nullptr;
    // Firmware progress windows, one per download: hidden after their OK,
    // destroyed with this window.
    std::vector<std::unique_ptr<FirmwareDialog>> m_FirmwareWindows;

  protected:
    // Shows the Lun Mapping dialog for the target the request names.
    virtual void OpenLunMapping(Adapter& record, const LunMapRequest& request);

  private:
    void RegisterPanelHandlers();
    // Sets the enabled state of a panel control where the profile lets its
    // rule decide (a shown group that follows its rule, or outside the profile).
    void EnableByRule(int id, bool enable);
    void LoadControls(Adapter& record);
    void StoreControls(Adapter& record) const;
    uint32_t ShownValue(const ValueBinding& binding) const;  // as Apply would store it
    bool IsChecked(int id) const;
    MappingEdit Edit(Adapter& record) const;
    bool EnableAllowed(EnableRule rule) const;
    void DestroyRecords();

    ParameterSet& m_Parameters;
};
