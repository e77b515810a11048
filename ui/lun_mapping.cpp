/*
 * Opening the dialog fills m_Luns by discovery and then the list from the stored map. Add, modify
 * and delete read the FC LUN and NT LUN from SelectLun's result or from the selected row's text,
 * pass them to a MappingEdit and make the list match what it accepted. The mapped marks in m_Luns
 * and the set m_UsedNtLuns are shared by these steps and by SelectLun, so a change to the list
 * must keep both in step. SetAdapter and SetTarget have to come before the window is made, because
 * discovery and the stored map depend on them.
 */
#include "ui/lun_mapping.h"

#include <utility>
#include <vector>

#include "driver/lun_discovery.h"
#include "driver/scsi.h"
#include "driver/wwn.h"
#include "model/lun_map.h"
#include "model/lun_map_rules.h"
#include "platform/dialog/data_exchange.h"
#include "platform/dialog/list_box.h"
#include "platform/log/debug_message.h"
#include "ui/select_lun.h"

namespace {

// The button names what the next click does, so a target that is switched on shows the "Disable"
// text.
constexpr const char* kDisableText = "Disable Lun Mapping";
constexpr const char* kEnableText = "Enable Lun Mapping";

// Guards each reset of a single NT LUN: EntryNtLun gives -1 for a deleted entry, and size_t(-1)
// would be an index far outside the set.
bool IsNtLun(int ntLun) {
    return ntLun >= 0 && ntLun < kNtLunCount;
}

}  // namespace

LunMapping::LunMapping(bool useReportLuns, bool showDisableButton)
    : dlg::Dialog(IDD_LUN_MAPPING),
      m_UseReportLuns(useReportLuns),
      m_ShowDisableButton(showDisableButton) {
    OnCommand(IDC_ADD_LUN, dlg::BN_CLICKED, &LunMapping::OnAddLun);
    OnCommand(IDC_MODIFY_LUN, dlg::BN_CLICKED, &LunMapping::OnModifyLun);
    OnCommand(IDC_DELETE_LUN, dlg::BN_CLICKED, &LunMapping::OnDeleteLun);
    OnCommand(IDC_DISABLE_LUN_MAPPING, dlg::BN_CLICKED, &LunMapping::OnDisableLunMapping);
    OnCommand(IDC_LUN_LIST, dlg::LBN_SELCHANGE, &LunMapping::OnSelchangeLunList);
    OnCommand(IDC_LUN_LIST, dlg::LBN_SELCANCEL, &LunMapping::OnSelcancelLunList);
}

LunMapping::~LunMapping() = default;

void LunMapping::SetTarget(int scsiId, std::string wwn, uint32_t fcId) {
    m_ScsiId = scsiId;
    m_ScsiIdText = std::to_string(scsiId);
    m_Wwn = std::move(wwn);
    // Parsed from the member, as wwn has been moved from by now. A text that does not parse gives
    // a value-initialized Wwn.
    m_Target = driver::ParseWwn(m_Wwn).value_or(driver::Wwn{});
    m_FcId = fcId;
}

void LunMapping::DoDataExchange(dlg::DataExchange& dx) {
    dlg::DDX_Text(dx, IDC_LUN_SCSI_ID, m_ScsiIdText);
    dlg::DDX_Text(dx, IDC_LUN_WWN, m_Wwn);
}

bool LunMapping::OnInitDialog() {
    dlg::Dialog::OnInitDialog();
    m_List = Item<dlg::ListBox>(IDC_LUN_LIST);
    // Discovery has to come first: ShowStoredMap looks up each live entry in m_Luns to mark it
    // mapped and to get its inquiry text.
    DiscoverLuns();
    ShowStoredMap();
    return true;
}

// Only closes: every change is queued already.
void LunMapping::OnOK() {
    EndDialog(dlg::IDOK);
}

void LunMapping::PostNcDestroy() {
    m_Luns.clear();
    // clear() alone would keep the capacity. Luns() is empty from here on, while UsedLuns() and
    // Disabled() still answer.
    m_Luns.shrink_to_fit();
}

void LunMapping::DiscoverLuns() {
    m_Luns.clear();
    if (m_Adapter == nullptr) return;
    for (driver::DiscoveredLun& lun :
         driver::DiscoverLuns(m_Adapter->Device(), m_FcId, m_UseReportLuns)) {
        m_Luns.push_back({lun.high, lun.low, std::move(lun.inquiry), false});
    }
}

void LunMapping::ShowStoredMap() {
    m_UsedNtLuns.reset();
    if (m_List == nullptr) return;
    m_List->ResetContent();
    const StoredLunMap stored =
        m_Adapter != nullptr ? ReadStoredLunMap(*m_Adapter, m_Wwn) : StoredLunMap{};
    if (stored.disabled) {
        ShowSwitchedOff();
        return;
    }
    m_List->EnableWindow(true);
    for (const LunMapEntry& entry : stored.entries) {
        LunInfo* found = nullptr;
        // A deleted entry is not looked up, so it leaves its LUN unmarked and "Add" can still
        // offer that LUN.
        if (!(entry.flags & kLunDeleted)) {
            found = FindLun(m_Luns, entry.lunHigh, entry.lunLow);
            if (found != nullptr) found->mapped = true;
        }
        m_List->AddString(StoredEntry(entry, found));
    }
    m_UsedNtLuns = stored.used;  // a deleted entry's NT LUN stays taken too
    ShowSwitchedOn();
    // Reached only when mapping is on. A target found switched off keeps the button whatever the
    // flag says, since it is the way to switch mapping on from here.
    if (!m_ShowDisableButton) {
        if (dlg::Control* button = GetDlgItem(IDC_DISABLE_LUN_MAPPING)) {
            button->EnableWindow(false);
            button->ShowWindow(dlg::SW_HIDE);
        }
    }
}

// Replaces the entries by one placeholder row and disables the list, so that the row cannot be
// picked as if it were an entry.
void LunMapping::ShowSwitchedOff() {
    m_List->ResetContent();
    m_List->AddString(kLunMappingDisabledEntry);
    m_List->EnableWindow(false);
    SetDlgItemText(IDC_DISABLE_LUN_MAPPING, kEnableText);
    m_Disabled = true;
    EnableEditButtons(false);
    if (dlg::Control* add = GetDlgItem(IDC_ADD_LUN)) add->EnableWindow(false);
}

// Leaves the rows and the Delete and Modify buttons to the caller: ShowStoredMap has already
// filled the list, OnDisableLunMapping has emptied it.
void LunMapping::ShowSwitchedOn() {
    m_List->EnableWindow(true);
    SetDlgItemText(IDC_DISABLE_LUN_MAPPING, kDisableText);
    m_Disabled = false;
    if (dlg::Control* add = GetDlgItem(IDC_ADD_LUN)) add->EnableWindow(true);
}

void LunMapping::EnableEditButtons(bool enable) {
    for (int id : {IDC_DELETE_LUN, IDC_MODIFY_LUN}) {
        if (dlg::Control* button = GetDlgItem(id)) button->EnableWindow(enable);
    }
}

void LunMapping::OnAddLun() {
    if (m_List == nullptr || m_Adapter == nullptr) return;
    SelectLun select(m_Luns);
    SelectLunResult result;
    // Nothing is preselected here, unlike in OnModifyLun. The choice comes back through result,
    // which therefore has to live until DoModal returns.
    select.Prepare(std::nullopt, -1, m_UsedNtLuns, result);
    logging::DebugMessage("Calling SelectLun::DoModal");
    if (select.DoModal() != dlg::IDOK) return;
    const int ntLun = result.ntLun;
    logging::DebugMessage("SelectLun::DoModal returned LUN: %d", ntLun);
    const auto fcLun = scsi::ParseFcLun(result.fcLun);
    if (!fcLun) return;
    LunInfo* found = FindLun(m_Luns, result.fcLun);
    // The earlier mark is kept so that a refusal restores it instead of just clearing it. For a
    // LUN that was not discovered, found is null and there is no mark to change.
    const bool wasMapped = found != nullptr && found->mapped;
    if (found != nullptr) found->mapped = true;
    logging::DebugMessage("LunMapping::OnAddLun: check 1: LUN: %d", ntLun);
    const std::string entry = MappedEntry(result.fcLun, ntLun, found);
    logging::DebugMessage("LunMapping::OnAddLun: check 2: LUN: %d", ntLun);
    const int row = m_List->AddString(entry);
    logging::DebugMessage("LunMapping::OnAddLun: check 3: LUN: %d", ntLun);
    // SelectLun's OK has marked the NT LUN used; a refused add takes it all back.
    if (!Refused(Edit().AddLun(m_Target, *fcLun, ntLun, std::nullopt))) return;
    // A negative row means that the list took no entry, so there is none to remove.
    if (row >= 0) m_List->DeleteString(row);
    if (found != nullptr) found->mapped = wasMapped;
    if (IsNtLun(ntLun)) m_UsedNtLuns.reset(size_t(ntLun));
}

void LunMapping::OnDeleteLun() {
    if (m_List == nullptr || m_Adapter == nullptr) return;
    const int selected = m_List->GetCurSel();
    // The button can be enabled with no row selected, for example right after mapping was switched
    // on.
    if (selected < 0) return;
    const std::string entry = m_List->GetText(selected);
    const auto lun = scsi::ParseFcLun(EntryFcLun(entry));
    if (!lun) return;
    // The row "0000000000000002\t  5" gives FC LUN 0000000000000002 and NT LUN 5. Once the edit is
    // accepted, 5 is free again and the row reads "0000000000000002\tDeleted".
    const int ntLun = EntryNtLun(entry);
    if (Refused(Edit().DeleteLun(m_Target, *lun, ntLun))) return;
    if (IsNtLun(ntLun)) m_UsedNtLuns.reset(size_t(ntLun));
    m_List->DeleteString(selected);
    // The discovered LUN stays marked mapped: "Add" does not offer it again.
    m_List->AddString(DeletedEntry(LunText(lun->high, lun->low)));
}

// Works as a removal followed by an add. Moving a LUN from NT LUN 3 to 7 deletes it with 3, adds
// it with 7, replaces the row and frees 3; SelectLun's OK has already marked 7 used.
void LunMapping::OnModifyLun() {
    if (m_List == nullptr || m_Adapter == nullptr) return;
    const int selected = m_List->GetCurSel();
    if (selected < 0) return;
    const std::string entry = m_List->GetText(selected);
    const int oldNtLun = IsDeletedEntry(entry) ? -1 : EntryNtLun(entry);

    SelectLun select(m_Luns);
    SelectLunResult result;
    select.Prepare(EntryFcLun(entry), oldNtLun, m_UsedNtLuns, result);
    if (select.DoModal() != dlg::IDOK) return;
    const auto fcLun = scsi::ParseFcLun(result.fcLun);
    if (!fcLun) return;

    // The removal goes first, so that the save puts the LUN under its new NT LUN.
    MappingEdit edit = Edit();
    if (Refused(edit.DeleteLun(m_Target, *fcLun, oldNtLun))) return;
    m_List->DeleteString(selected);
    std::string replacement;
    // With -1 no add is tried. In that case, and when the add is refused, the removal still
    // stands, so the row has to read "Deleted".
    if (result.ntLun == -1 || Refused(edit.AddLun(m_Target, *fcLun, result.ntLun, std::nullopt))) {
        replacement = DeletedEntry(result.fcLun);
    } else {
        replacement = MappedEntry(result.fcLun, result.ntLun, FindLun(m_Luns, result.fcLun));
    }
    m_List->AddString(replacement);
    // An unchanged number stays taken, and a row that was deleted before has -1 here and frees
    // nothing.
    if (oldNtLun != result.ntLun && IsNtLun(oldNtLun)) m_UsedNtLuns.reset(size_t(oldNtLun));
}

// Neither the used NT LUNs nor the mapped marks change here.
void LunMapping::OnDisableLunMapping() {
    if (m_List == nullptr || m_Adapter == nullptr) return;
    // m_Disabled is the state before the click, which is also the wanted setting: false asks for
    // mapping off, true for on. It flips only after the edit is accepted, in ShowSwitchedOff or
    // ShowSwitchedOn.
    if (Refused(Edit().SwitchLunMapping(m_Target, m_Disabled))) return;
    m_List->ResetContent();
    if (!m_Disabled) {
        ShowSwitchedOff();
    } else {
        ShowSwitchedOn();
        EnableEditButtons(true);
    }
}

// Dereferences m_Adapter, so each caller returns early while it is null.
MappingEdit LunMapping::Edit() const {
    return MappingEdit(*m_Adapter, m_Rules);
}

// The list shows only what the edit took; a refusal leaves a trace.
bool LunMapping::Refused(const EditResult& result) const {
    if (!result.ok()) logging::DebugMessage("LunMapping: %s", result.reason.c_str());
    return !result.ok();
}

void LunMapping::OnSelchangeLunList() {
    EnableEditButtons(!m_Disabled);
}

void LunMapping::OnSelcancelLunList() {
    EnableEditButtons(false);
}
