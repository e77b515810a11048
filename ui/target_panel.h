// The target mapping panel of the main window: the target list and its
// buttons, the static poll list, and the check boxes tied to them. The panel
// works on the adapter the window has selected and edits it through
// MappingEdit, as every front end does.
#pragma once

#include <cstdint>
#include <string>

#include "model/mapping_edit.h"
#include "platform/dialog/dialog.h"
#include "ui/control_profile.h"

class Adapter;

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

// What the panel needs of the window it sits in.
class TargetPanelHost {
  public:
    // The adapter shown, or none.
    virtual Adapter* SelectedRecord() const = 0;
    // The control profile in use; none before the window is initialised.
    virtual const ControlProfile* Profile() const = 0;
    // The mapping rules the window's check boxes show.
    virtual EditRules ShownRules() const = 0;
    // The shown values differ from the stored ones.
    virtual void MarkModified() = 0;
    // Shows the Lun Mapping dialog for the target the request names.
    virtual void OpenLunMapping(Adapter& record, const LunMapRequest& request) = 0;

  protected:
    ~TargetPanelHost() = default;
};

class TargetPanel {
  public:
    // `window` holds the panel's controls; both must outlive the panel.
    TargetPanel(dlg::Dialog& window, TargetPanelHost& host) : m_Window(window), m_Host(host) {}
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

    dlg::Dialog& m_Window;
    TargetPanelHost& m_Host;
};
