// The target mapping panel of the main window: the target list and its
// buttons, the static poll list, and the check boxes tied to them.
#include <string>

#include "model/mapping_edit.h"
#include "model/mapping_texts.h"
#include "platform/dialog/list_box.h"
#include "resources/resource.h"
#include "ui/config_dialog.h"
#include "ui/lun_mapping.h"
#include "ui/scsi_id_set.h"
#include "ui/select_scsi_id.h"
#include "ui/select_wwn.h"

void ConfigDialog::RegisterPanelHandlers() {
    using D = ConfigDialog;
    OnCommand(IDC_ADD_ADDRESS, dlg::BN_CLICKED, &D::OnAddAddress);
    OnCommand(IDC_DELETE_ADDRESS, dlg::BN_CLICKED, &D::OnDeleteAddress);
    OnCommand(IDC_ADD_MAPPING, dlg::BN_CLICKED, &D::OnAddMapping);
    OnCommand(IDC_MODIFY_MAPPING, dlg::BN_CLICKED, &D::OnModifyMapping);
    OnCommand(IDC_DELETE_MAPPING, dlg::BN_CLICKED, &D::OnDeleteMapping);
    OnCommand(IDC_LUN_MAP, dlg::BN_CLICKED, &D::OnLunMap);
    OnCommand(IDC_ENABLE_FAILOVER, dlg::BN_CLICKED, &D::OnEnableFailover);
    OnCommand(IDC_MULTIPLE_PATHS, dlg::BN_CLICKED, &D::OnMultiplePaths);
    OnCommand(IDC_LUN_MAPPING, dlg::BN_CLICKED, &D::OnLunMapping);
    OnCommand(IDC_TARGET_LIST, dlg::LBN_SELCHANGE, &D::OnSelchangeTargetList);
    OnCommand(IDC_TARGET_LIST, dlg::LBN_SETFOCUS, &D::OnSetfocusTargetList);
    OnCommand(IDC_TARGET_LIST, dlg::LBN_KILLFOCUS, &D::OnKillfocusTargetList);
    OnCommand(IDC_POLL_LIST, dlg::LBN_SELCHANGE, &D::OnSelchangePollList);
    OnCommand(IDC_POLL_LIST, dlg::LBN_SETFOCUS, &D::OnSetfocusPollList);
    OnCommand(IDC_POLL_LIST, dlg::LBN_KILLFOCUS, &D::OnKillfocusPollList);
    OnCommand(IDC_MAX_LUNS, dlg::EN_SETFOCUS, &D::OnSetfocusClearSelections);
    OnCommand(IDC_MAX_QUEUE_DEPTH, dlg::EN_SETFOCUS, &D::OnSetfocusClearSelections);
    OnCommand(IDC_POLL_ADDRESS, dlg::EN_SETFOCUS, &D::OnSetfocusClearSelections);
    OnCommand(IDC_ADAPTER_LIST, dlg::LBN_SETFOCUS, &D::OnSetfocusClearSelections);
    OnCommand(IDC_POLL_ADDRESS, dlg::EN_CHANGE, &D::OnChangePollAddress);
}

void ConfigDialog::EnableByRule(int id, bool enable) {
    if (m_Profile == nullptr) return;
    for (const GovernedControl& governed : GovernedControls()) {
        if (governed.id != id) continue;
        if (governed.group >= 0 &&
            !(m_Profile->Shows(governed.group) && m_Profile->Enables(governed.group))) {
            return;
        }
        break;
    }
    if (dlg::Control* control = GetDlgItem(id)) control->EnableWindow(enable);
}

// Selections and focus. A list that loses the focus remembers its selection
// and clears it (by code: no notification), so a button clicked next finds
// the list without one and takes the remembered index.

void ConfigDialog::OnSelchangeTargetList() {
    const bool selected = Item<dlg::ListBox>(IDC_TARGET_LIST)->GetCurSel() != dlg::LB_ERR;
    EnableByRule(IDC_DELETE_MAPPING, selected);
    EnableByRule(IDC_MODIFY_MAPPING, selected);
    EnableByRule(IDC_LUN_MAP, selected && IsChecked(IDC_LUN_MAPPING));
    m_NoMapSel = !selected;
}

void ConfigDialog::OnKillfocusTargetList() {
    auto* targets = Item<dlg::ListBox>(IDC_TARGET_LIST);
    m_MapSelSaved = targets->GetCurSel();
    targets->SetCurSel(-1);
}

void ConfigDialog::OnSetfocusTargetList() {
    Item<dlg::ListBox>(IDC_POLL_LIST)->SetCurSel(-1);
    m_NoPollSel = true;
    EnableByRule(IDC_DELETE_ADDRESS, false);
}

void ConfigDialog::OnSelchangePollList() {
    const bool selected = Item<dlg::ListBox>(IDC_POLL_LIST)->GetCurSel() != dlg::LB_ERR;
    EnableByRule(IDC_DELETE_ADDRESS, selected);
    m_NoPollSel = !selected;
}

void ConfigDialog::OnKillfocusPollList() {
    auto* polls = Item<dlg::ListBox>(IDC_POLL_LIST);
    m_PollSelSaved = polls->GetCurSel();
    polls->SetCurSel(-1);
}

void ConfigDialog::OnSetfocusPollList() {
    Item<dlg::ListBox>(IDC_TARGET_LIST)->SetCurSel(-1);
    m_NoMapSel = true;
    EnableByRule(IDC_DELETE_MAPPING, false);
    EnableByRule(IDC_MODIFY_MAPPING, false);
}

void ConfigDialog::OnSetfocusClearSelections() {
    Item<dlg::ListBox>(IDC_TARGET_LIST)->SetCurSel(-1);
    Item<dlg::ListBox>(IDC_POLL_LIST)->SetCurSel(-1);
    m_NoMapSel = true;
    m_NoPollSel = true;
    EnableByRule(IDC_DELETE_MAPPING, false);
    EnableByRule(IDC_MODIFY_MAPPING, false);
    EnableByRule(IDC_LUN_MAP, false);
    EnableByRule(IDC_DELETE_ADDRESS, false);
}

void ConfigDialog::OnChangePollAddress() {
    EnableByRule(IDC_ADD_ADDRESS, GetDlgItem(IDC_POLL_ADDRESS)->GetWindowTextLength() > 0);
    m_Modified = 1;
}

// The poll list.

void ConfigDialog::OnAddAddress() {
    const std::string text = GetDlgItemText(IDC_POLL_ADDRESS);
    if (text.empty()) return;  // the button is disabled then
    const auto address = ParsePollAddress(text);
    if (!address) {
        MessageBox(kAddressFormat, {}, dlg::MB_OK);
        return;
    }
    Adapter* record = SelectedRecord();
    if (record == nullptr) return;
    if (!Edit(*record).AddPollAddress(*address).ok()) {
        MessageBox(kPollListFull, {}, dlg::MB_OK);
        return;
    }
    Item<dlg::ListBox>(IDC_POLL_LIST)->AddString(PollEntryText(*address));
    SetDlgItemText(IDC_POLL_ADDRESS, "");
    m_Modified = 1;
}

void ConfigDialog::OnDeleteAddress() {
    if (m_NoPollSel) return;
    auto* polls = Item<dlg::ListBox>(IDC_POLL_LIST);
    const int sel = polls->GetCurSel();
    const int at = sel != dlg::LB_ERR ? sel : m_PollSelSaved;
    const auto address = ParsePollEntry(polls->GetText(at));
    if (Adapter* record = SelectedRecord(); record != nullptr && address)
        Edit(*record).DeletePollAddress(*address);
    polls->DeleteString(at);
    m_NoPollSel = true;
    m_Modified = 1;
}

// The target list.

// The mapping edits under the rules the check boxes show, stored or not yet.
MappingEdit ConfigDialog::Edit(Adapter& record) const {
    return MappingEdit(record, {IsChecked(IDC_MULTIPLE_PATHS), IsChecked(IDC_LUN_MAPPING)});
}

void ConfigDialog::OnAddMapping() {
    Adapter* record = SelectedRecord();
    if (record == nullptr) return;
    SelectWwn select(IsChecked(IDC_MULTIPLE_PATHS));
    select.SetAdapter(*record);
    select.SetTargetList(*Item<dlg::ListBox>(IDC_TARGET_LIST));
    select.DoModal();
}

void ConfigDialog::OnModifyMapping() {
    Adapter* record = SelectedRecord();
    auto* targets = Item<dlg::ListBox>(IDC_TARGET_LIST);
    if (record == nullptr || targets->SetCurSel(m_MapSelSaved) == dlg::LB_ERR) return;
    const auto entry = ParseTargetEntry(targets->GetText(m_MapSelSaved));
    if (!entry) return;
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
        MessageBox(moved.reason, {}, dlg::MB_OK);
        return;
    }
    targets->DeleteString(m_MapSelSaved);
    targets->AddString(
        TargetEntryText(entry->wwnText, result, record->NodePresence(entry->wwnText)));
}

void ConfigDialog::OnDeleteMapping() {
    Adapter* record = SelectedRecord();
    if (m_NoMapSel || record == nullptr) return;
    auto* targets = Item<dlg::ListBox>(IDC_TARGET_LIST);
    const int sel = targets->GetCurSel();
    const int at = sel != dlg::LB_ERR ? sel : m_MapSelSaved;
    if (const auto entry = ParseTargetEntry(targets->GetText(at))) {
        Edit(*record).Unbind(entry->wwn);
        targets->DeleteString(at);
    }
    m_NoMapSel = true;
}

void ConfigDialog::OnLunMap() {
    Adapter* record = SelectedRecord();
    auto* targets = Item<dlg::ListBox>(IDC_TARGET_LIST);
    if (record == nullptr || targets->SetCurSel(m_MapSelSaved) == dlg::LB_ERR) return;
    const auto entry = ParseTargetEntry(targets->GetText(m_MapSelSaved));
    if (!entry) return;
    LunMapRequest request;
    request.useReportLuns = IsChecked(IDC_USE_REPORT_LUNS);
    request.showDisableButton = m_Profile->Shows(kLunMappingGroup);
    request.scsiId = entry->scsiId;
    request.wwn = entry->wwnText;
    request.fcId = record->FindNodeFcId(entry->wwnText);
    OpenLunMapping(*record, request);
}

void ConfigDialog::OpenLunMapping(Adapter& record, const LunMapRequest& request) {
    LunMapping dialog(request.useReportLuns, request.showDisableButton);
    dialog.SetAdapter(record);
    dialog.SetTarget(request.scsiId, request.wwn, request.fcId);
    dialog.DoModal();
}

// The check boxes tied to the panel.

void ConfigDialog::OnEnableFailover() {
    if (IsChecked(IDC_ENABLE_FAILOVER)) CheckDlgButton(IDC_MULTIPLE_PATHS, dlg::BST_UNCHECKED);
}

void ConfigDialog::OnMultiplePaths() {
    if (IsChecked(IDC_MULTIPLE_PATHS)) CheckDlgButton(IDC_ENABLE_FAILOVER, dlg::BST_UNCHECKED);
}

void ConfigDialog::OnLunMapping() {
    const bool on = IsChecked(IDC_LUN_MAPPING);
    EnableByRule(IDC_AUTO_LUN_MAPPING, on);
    EnableByRule(IDC_LUN_MAP,
                 on && Item<dlg::ListBox>(IDC_TARGET_LIST)->GetCurSel() != dlg::LB_ERR);
    if (!on) CheckDlgButton(IDC_AUTO_LUN_MAPPING, dlg::BST_UNCHECKED);
}
