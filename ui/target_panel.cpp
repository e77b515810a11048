/*
 * Reacts to the main window's mapping controls: RegisterHandlers ties the notifications to methods
 * that work on the adapter the host reports as selected. Edits go through MappingEdit before the
 * lists are changed, so a refused one leaves the rows as they were. The saved indexes and the
 * no-selection flags carry a choice from the focus handlers to the button handlers, because the
 * list loses the focus before the button's click arrives. Buttons are switched through
 * EnableByRule, where the profile can overrule the panel.
 */
#include "ui/target_panel.h"

#include <string>

#include "model/mapping_edit.h"
#include "model/mapping_texts.h"
#include "platform/dialog/list_box.h"
#include "resources/resource.h"
#include "ui/scsi_id_set.h"
#include "ui/select_scsi_id.h"
#include "ui/select_wwn.h"

// The lambdas keep this panel's address, so it must stay alive while the window can still dispatch
// commands.
void TargetPanel::RegisterHandlers() {
    m_Window.OnCommand(IDC_ADD_ADDRESS, dlg::BN_CLICKED, [this] { OnAddAddress(); });
    m_Window.OnCommand(IDC_DELETE_ADDRESS, dlg::BN_CLICKED, [this] { OnDeleteAddress(); });
    m_Window.OnCommand(IDC_ADD_MAPPING, dlg::BN_CLICKED, [this] { OnAddMapping(); });
    m_Window.OnCommand(IDC_MODIFY_MAPPING, dlg::BN_CLICKED, [this] { OnModifyMapping(); });
    m_Window.OnCommand(IDC_DELETE_MAPPING, dlg::BN_CLICKED, [this] { OnDeleteMapping(); });
    m_Window.OnCommand(IDC_LUN_MAP, dlg::BN_CLICKED, [this] { OnLunMap(); });
    m_Window.OnCommand(IDC_ENABLE_FAILOVER, dlg::BN_CLICKED, [this] { OnEnableFailover(); });
    m_Window.OnCommand(IDC_MULTIPLE_PATHS, dlg::BN_CLICKED, [this] { OnMultiplePaths(); });
    m_Window.OnCommand(IDC_LUN_MAPPING, dlg::BN_CLICKED, [this] { OnLunMapping(); });
    m_Window.OnCommand(IDC_TARGET_LIST, dlg::LBN_SELCHANGE, [this] { OnSelchangeTargetList(); });
    m_Window.OnCommand(IDC_TARGET_LIST, dlg::LBN_SETFOCUS, [this] { OnSetfocusTargetList(); });
    m_Window.OnCommand(IDC_TARGET_LIST, dlg::LBN_KILLFOCUS, [this] { OnKillfocusTargetList(); });
    m_Window.OnCommand(IDC_POLL_LIST, dlg::LBN_SELCHANGE, [this] { OnSelchangePollList(); });
    m_Window.OnCommand(IDC_POLL_LIST, dlg::LBN_SETFOCUS, [this] { OnSetfocusPollList(); });
    m_Window.OnCommand(IDC_POLL_LIST, dlg::LBN_KILLFOCUS, [this] { OnKillfocusPollList(); });
    m_Window.OnCommand(IDC_MAX_LUNS, dlg::EN_SETFOCUS, [this] { OnSetfocusClearSelections(); });
    m_Window.OnCommand(IDC_MAX_QUEUE_DEPTH, dlg::EN_SETFOCUS,
                       [this] { OnSetfocusClearSelections(); });
    m_Window.OnCommand(IDC_POLL_ADDRESS, dlg::EN_SETFOCUS, [this] { OnSetfocusClearSelections(); });
    m_Window.OnCommand(IDC_ADAPTER_LIST, dlg::LBN_SETFOCUS,
                       [this] { OnSetfocusClearSelections(); });
    m_Window.OnCommand(IDC_POLL_ADDRESS, dlg::EN_CHANGE, [this] { OnChangePollAddress(); });
}

// Only the flags are reset. The saved indexes keep their old values, and the flags stop
// OnDeleteAddress and OnDeleteMapping from using them.
void TargetPanel::ForgetSelections() {
    m_NoPollSel = true;
    m_NoMapSel = true;
}

void TargetPanel::EnableByRule(int id, bool enable) {
    if (m_Host.Profile() == nullptr) return;
    for (const GovernedControl& governed : GovernedControls()) {
        if (governed.id != id) continue;
        // A negative group leaves the decision to the panel. Otherwise the profile must both show
        // and enable the group, or the control keeps its present state. Controls that are not
        // governed at all reach the call below.
        if (governed.group >= 0 && !(m_Host.Profile()->Shows(governed.group) &&
                                     m_Host.Profile()->Enables(governed.group))) {
            return;
        }
        break;
    }
    if (dlg::Control* control = m_Window.GetDlgItem(id)) control->EnableWindow(enable);
}

// Selections and focus. A list that loses the focus remembers its selection
// and clears it (by code: no notification), so a button clicked next finds
// the list without one and takes the remembered index.

void TargetPanel::OnSelchangeTargetList() {
    const bool selected = m_Window.Item<dlg::ListBox>(IDC_TARGET_LIST)->GetCurSel() != dlg::LB_ERR;
    EnableByRule(IDC_DELETE_MAPPING, selected);
    EnableByRule(IDC_MODIFY_MAPPING, selected);
    // Lun Map needs two conditions, a selected target and ticked LUN mapping, so OnLunMapping
    // tests the same pair when the box changes.
    EnableByRule(IDC_LUN_MAP, selected && m_Window.IsChecked(IDC_LUN_MAPPING));
    m_NoMapSel = !selected;
}

void TargetPanel::OnKillfocusTargetList() {
    auto* targets = m_Window.Item<dlg::ListBox>(IDC_TARGET_LIST);
    // The index is read before the clear, or it would be lost. With row 3 selected, 3 is saved,
    // and a click on Delete then finds no current row and falls back on 3.
    m_MapSelSaved = targets->GetCurSel();
    targets->SetCurSel(-1);
}

void TargetPanel::OnSetfocusTargetList() {
    m_Window.Item<dlg::ListBox>(IDC_POLL_LIST)->SetCurSel(-1);
    // The saved poll index stays as it is; this flag is what makes OnDeleteAddress ignore it.
    m_NoPollSel = true;
    EnableByRule(IDC_DELETE_ADDRESS, false);
}

void TargetPanel::OnSelchangePollList() {
    const bool selected = m_Window.Item<dlg::ListBox>(IDC_POLL_LIST)->GetCurSel() != dlg::LB_ERR;
    EnableByRule(IDC_DELETE_ADDRESS, selected);
    // The flag outlasts the clearing on focus loss, so OnDeleteAddress can still tell that a row
    // had been chosen.
    m_NoPollSel = !selected;
}

void TargetPanel::OnKillfocusPollList() {
    auto* polls = m_Window.Item<dlg::ListBox>(IDC_POLL_LIST);
    m_PollSelSaved = polls->GetCurSel();
    polls->SetCurSel(-1);
}

void TargetPanel::OnSetfocusPollList() {
    m_Window.Item<dlg::ListBox>(IDC_TARGET_LIST)->SetCurSel(-1);
    m_NoMapSel = true;
    EnableByRule(IDC_DELETE_MAPPING, false);
    EnableByRule(IDC_MODIFY_MAPPING, false);
}

// Shared by the edits and the adapter list. Moving there drops the choice in both lists, and
// setting the flags keeps an index just saved on focus loss from being deleted later.
void TargetPanel::OnSetfocusClearSelections() {
    m_Window.Item<dlg::ListBox>(IDC_TARGET_LIST)->SetCurSel(-1);
    m_Window.Item<dlg::ListBox>(IDC_POLL_LIST)->SetCurSel(-1);
    m_NoMapSel = true;
    m_NoPollSel = true;
    EnableByRule(IDC_DELETE_MAPPING, false);
    EnableByRule(IDC_MODIFY_MAPPING, false);
    EnableByRule(IDC_LUN_MAP, false);
    EnableByRule(IDC_DELETE_ADDRESS, false);
}

void TargetPanel::OnChangePollAddress() {
    EnableByRule(IDC_ADD_ADDRESS, m_Window.GetDlgItem(IDC_POLL_ADDRESS)->GetWindowTextLength() > 0);
    m_Host.MarkModified();
}

// The poll list.

void TargetPanel::OnAddAddress() {
    const std::string text = m_Window.GetDlgItemText(IDC_POLL_ADDRESS);
    if (text.empty()) return;  // the button is disabled then
    const auto address = ParsePollAddress(text);
    // Both refusals, a bad format and a full list, return before the edit is cleared, so the typed
    // text stays for correction.
    if (!address) {
        m_Window.MessageBox(kAddressFormat, {}, dlg::MB_OK);
        return;
    }
    Adapter* record = m_Host.SelectedRecord();
    if (record == nullptr) return;
    // The adapter takes the address first; the row is added only once it has been accepted.
    if (!Edit(*record).AddPollAddress(*address).ok()) {
        m_Window.MessageBox(kPollListFull, {}, dlg::MB_OK);
        return;
    }
    m_Window.Item<dlg::ListBox>(IDC_POLL_LIST)->AddString(PollEntryText(*address));
    m_Window.SetDlgItemText(IDC_POLL_ADDRESS, "");
    m_Host.MarkModified();
}

void TargetPanel::OnDeleteAddress() {
    if (m_NoPollSel) return;
    auto* polls = m_Window.Item<dlg::ListBox>(IDC_POLL_LIST);
    const int sel = polls->GetCurSel();
    // A click on the button has normally cleared the selection by now, so the saved index is used.
    // A selection still present wins.
    const int at = sel != dlg::LB_ERR ? sel : m_PollSelSaved;
    // The text is read before the row goes, because the adapter's edit needs the address in it.
    const auto address = ParsePollEntry(polls->GetText(at));
    if (Adapter* record = m_Host.SelectedRecord(); record != nullptr && address)
        Edit(*record).DeletePollAddress(*address);
    polls->DeleteString(at);
    // The old index may now belong to the next row, so a second delete is blocked until a new
    // selection.
    m_NoPollSel = true;
    m_Host.MarkModified();
}

// The target list.

MappingEdit TargetPanel::Edit(Adapter& record) const {
    // Built anew for each edit, so it works under the rules the host reports at that moment.
    return MappingEdit(record, m_Host.ShownRules());
}

void TargetPanel::OnAddMapping() {
    Adapter* record = m_Host.SelectedRecord();
    if (record == nullptr) return;
    SelectWwn select(m_Window.IsChecked(IDC_MULTIPLE_PATHS));
    select.SetAdapter(*record);
    select.SetTargetList(*m_Window.Item<dlg::ListBox>(IDC_TARGET_LIST));
    // SelectWwn binds the node and appends the row itself, so nothing is left to do with the
    // dialog's return value.
    select.DoModal();
}

void TargetPanel::OnModifyMapping() {
    Adapter* record = m_Host.SelectedRecord();
    auto* targets = m_Window.Item<dlg::ListBox>(IDC_TARGET_LIST);
    // Brings back the selection lost with the focus and also tests the index: one outside the
    // list, or -1, returns LB_ERR and ends the operation.
    if (record == nullptr || targets->SetCurSel(m_MapSelSaved) == dlg::LB_ERR) return;
    const auto entry = ParseTargetEntry(targets->GetText(m_MapSelSaved));
    if (!entry) return;
    // The entry's own ID stays on offer. With targets on 0, 2 and 5 and the row for 2 chosen, 2 is
    // offered while 0 and 5 are not.
    const ScsiIdSet ids = FreeScsiIds(*targets, m_MapSelSaved);
    int result = -1;
    SelectScsiId select;
    select.SetWwn(entry->wwnText);
    select.SetIds(ids);
    select.SetResult(result);
    if (select.DoModal() != dlg::IDOK || result == -1) return;

    // The removal is queued before the addition, also for the same ID: the
    // applied queue leaves the target bound to the new ID, without LUN map.
    if (const EditResult moved = Edit(*record).Rebind(entry->wwn, result); !moved.ok()) {
        m_Window.MessageBox(moved.reason, {}, dlg::MB_OK);
        return;
    }
    // The old row goes first, while the saved index still names it; in a sorted list, a row added
    // earlier could shift it.
    targets->DeleteString(m_MapSelSaved);
    targets->AddString(
        TargetEntryText(entry->wwnText, result, record->NodePresence(entry->wwnText)));
}

void TargetPanel::OnDeleteMapping() {
    Adapter* record = m_Host.SelectedRecord();
    if (m_NoMapSel || record == nullptr) return;
    auto* targets = m_Window.Item<dlg::ListBox>(IDC_TARGET_LIST);
    const int sel = targets->GetCurSel();
    const int at = sel != dlg::LB_ERR ? sel : m_MapSelSaved;
    // A row that does not parse stays in the list, since without its WWN nothing can be unbound.
    if (const auto entry = ParseTargetEntry(targets->GetText(at))) {
        Edit(*record).Unbind(entry->wwn);
        targets->DeleteString(at);
    }
    m_NoMapSel = true;
}

void TargetPanel::OnLunMap() {
    Adapter* record = m_Host.SelectedRecord();
    auto* targets = m_Window.Item<dlg::ListBox>(IDC_TARGET_LIST);
    // As in OnModifyMapping, this restores the selection and rejects an index that names no row.
    if (record == nullptr || targets->SetCurSel(m_MapSelSaved) == dlg::LB_ERR) return;
    const auto entry = ParseTargetEntry(targets->GetText(m_MapSelSaved));
    if (!entry) return;
    LunMapRequest request;
    request.useReportLuns = m_Window.IsChecked(IDC_USE_REPORT_LUNS);
    request.showDisableButton = m_Host.Profile()->Shows(kLunMappingGroup);
    request.scsiId = entry->scsiId;
    request.wwn = entry->wwnText;
    request.fcId = record->FindNodeFcId(entry->wwnText);
    m_Host.OpenLunMapping(*record, request);
}

// The check boxes tied to the panel.

void TargetPanel::OnEnableFailover() {
    // Failover and multiple paths exclude each other: ticking one unticks the other, while both
    // may be off. Unticking a box here changes nothing else.
    if (m_Window.IsChecked(IDC_ENABLE_FAILOVER))
        m_Window.CheckDlgButton(IDC_MULTIPLE_PATHS, dlg::BST_UNCHECKED);
}

void TargetPanel::OnMultiplePaths() {
    if (m_Window.IsChecked(IDC_MULTIPLE_PATHS))
        m_Window.CheckDlgButton(IDC_ENABLE_FAILOVER, dlg::BST_UNCHECKED);
}

void TargetPanel::OnLunMapping() {
    const bool on = m_Window.IsChecked(IDC_LUN_MAPPING);
    EnableByRule(IDC_AUTO_LUN_MAPPING, on);
    EnableByRule(IDC_LUN_MAP,
                 on && m_Window.Item<dlg::ListBox>(IDC_TARGET_LIST)->GetCurSel() != dlg::LB_ERR);
    // Automatic mapping is unticked along with LUN mapping, even where the profile keeps
    // EnableByRule from touching the box.
    if (!on) m_Window.CheckDlgButton(IDC_AUTO_LUN_MAPPING, dlg::BST_UNCHECKED);
}
