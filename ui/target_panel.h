// The target mapping panel of the main window: the target list and its
// buttons, the static poll list, and the check boxes tied to them. The panel
// works on the adapter the window has selected and edits it through
// MappingEdit, as every front end does.
#pragma once

#include <cstdint>
#include <string>

#include "model/mapping_edit.h"

class Adapter;
class ConfigDialog;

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

class TargetPanel {
  public:
    explicit TargetPanel(ConfigDialog& window) : m_Window(window) {}
    TargetPanel(const TargetPanel&) = delete;
    TargetPanel& operator=(const TargetPanel&) = delete;

    // Ties the panel's controls to the handlers below.
    void RegisterHandlers();
    // Neither list has a selection (a new adapter is shown).
    void ForgetSelections();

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

    // A list that loses the focus remembers its selection here and clears it.
    int m_PollSelSaved = -1;
    int m_MapSelSaved = -1;
    bool m_NoPollSel = true;
    bool m_NoMapSel = true;

  private:
    // Sets the enabled state of a panel control where the profile lets its
    // rule decide (a shown group that follows its rule, or outside the profile).
    void EnableByRule(int id, bool enable);
    // The mapping edits under the rules the check boxes show, stored or not yet.
    MappingEdit Edit(Adapter& record) const;

    ConfigDialog& m_Window;
};
