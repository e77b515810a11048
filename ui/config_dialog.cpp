/*
 * Shows one adapter at a time and carries its settings between the Adapter record and the
 * controls. Selecting an adapter reads the record again and copies it into the window; from then
 * on the controls and the two lists hold the edits until Apply copies them back and writes the
 * record. m_Selected is the index of the adapter on screen, or -1, and m_Modified marks edits that
 * a comparison of controls and record would miss. Changing the selection, opening the history and
 * exiting each offer to save pending edits first. UpdateControls decides from the profile and the
 * enabling rules what is visible and usable.
 */
#include "ui/config_dialog.h"

#include <string>
#include <vector>

#include "driver/wwn.h"
#include "model/mapping_texts.h"
#include "platform/dialog/button.h"
#include "platform/dialog/dialog_constants.h"
#include "platform/dialog/edit.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/message_box.h"
#include "platform/dialog/templates.h"
#include "platform/log/debug_message.h"
#include "platform/registry/registry.h"
#include "resources/resource.h"
#include "ui/about_dialog.h"
#include "ui/adapter_info_dialog.h"
#include "ui/history_dialog.h"
#include "ui/lun_mapping.h"
#include "ui/memory_dump_dialog.h"
#include "ui/network_dialog.h"
#include "ui/pending_refusal.h"
#include "ui/perf_dialog.h"
#include "ui/remove_adapter_dialog.h"
#include "ui/settings_changed_dialog.h"
#include "ui/value_binding.h"
#include "ui/warning_box.h"

namespace {

// Command ids here keep their low four bits zero, because OnSysCommand clears those bits before it
// compares; an id of 0x0011 would never match.
constexpr int kAboutCommand = 0x0010;
constexpr int kHistoryCommand = 0x0020;
// Tab stops of the target list, in dialog units from the start of the text:
// past the widest WWN text, then below the label of the SCSI ID column.
constexpr int kTargetWwnTabStop = 84;
constexpr int kTargetIdTabStop = 123;

// An empty reason leaves out the colon as well; "disk full" gives "The settings could not be
// saved: disk full." and then the second line.
std::string NotSavedMessage(const std::string& reason) {
    return "The settings could not be saved" + (reason.empty() ? "" : ": " + reason) +
           ".\nThey are still pending; Apply tries again.";
}

}  // namespace

ConfigDialog::ConfigDialog(ParameterSet& parameters)
    : dlg::Dialog(IDD_CONFIG), m_Parameters(parameters) {
    OnCommand(IDC_APPLY, dlg::BN_CLICKED, &ConfigDialog::OnApply);
    OnCommand(IDC_EXIT, dlg::BN_CLICKED, &ConfigDialog::OnExit);
    OnCommand(IDC_ADAPTER_LIST, dlg::LBN_SELCHANGE, &ConfigDialog::OnSelchangeAdapterList);
    OnCommand(IDC_ADAPTER_LIST, dlg::LBN_DBLCLK, &ConfigDialog::OnDblclkAdapterList);
    // The panel adds the handlers of its own controls to this window; as a member it is already
    // constructed when this body runs.
    m_Panel.RegisterHandlers();
    OnCommand(IDC_PERFORMANCE, dlg::BN_CLICKED, &ConfigDialog::OnPerformance);
    OnCommand(IDC_NETWORK, dlg::BN_CLICKED, &ConfigDialog::OnNetwork);
    OnCommand(IDC_REMOVE_ADAPTER, dlg::BN_CLICKED, &ConfigDialog::OnRemoveAdapter);
    OnCommand(IDC_FIRMWARE, dlg::BN_CLICKED, &ConfigDialog::OnFirmware);
    OnCommand(IDC_MEMORY, dlg::BN_CLICKED, &ConfigDialog::OnMemory);
    OnCommand(IDC_RESET_BUS, dlg::BN_CLICKED, &ConfigDialog::OnResetBus);
}

ConfigDialog::~ConfigDialog() = default;

bool ConfigDialog::OnInitDialog() {
    dlg::Dialog::OnInitDialog();

    // Without the About text the menu gets neither entry, and History is left out by itself when
    // only its own text is empty.
    const std::string about = dlg::LoadString(IDS_ABOUTBOX);
    if (!about.empty()) {
        if (dlg::SystemMenu* menu = GetSystemMenu(false)) {
            menu->AppendMenu(dlg::MF_SEPARATOR);
            menu->AppendMenu(dlg::MF_STRING, kAboutCommand, about);
            const std::string history = dlg::LoadString(IDS_HISTORY);
            if (!history.empty()) menu->AppendMenu(dlg::MF_STRING, kHistoryCommand, history);
        }
    }
    SetIcon(IDR_MAINFRAME, true);
    SetIcon(IDR_MAINFRAME, false);
    // The two tabs of a target entry bring its SCSI ID under "Mapped SCSI ID".
    Item<dlg::ListBox>(IDC_TARGET_LIST)->SetTabStops({kTargetWwnTabStop, kTargetIdTabStop});

    AdapterTable table = LoadAdapterTable(m_Parameters);
    auto* list = Item<dlg::ListBox>(IDC_ADAPTER_LIST);
    // Row numbers of the list and indexes of m_Adapters must stay equal, because the handlers use
    // GetCurSel directly as an index.
    m_AdapterCount = 0;
    for (auto& adapter : table.adapters) {
        list->AddString(adapter->Description());
        m_Adapters[m_AdapterCount++] = std::move(adapter);
    }
    m_DriverVersion = table.driverVersion;

    // Has to come before the indexing below. m_Profile then points into the member array, and it
    // must be set before the first selection, since UpdateControls dereferences it.
    if (m_Parameters.OEMCode >= kProfileCount) m_Parameters.OEMCode = 0;
    m_Profiles = BuildProfiles();
    m_Profile = &m_Profiles[m_Parameters.OEMCode];

    // With -1 the first selection finds no earlier adapter and so does not ask about unsaved
    // changes.
    m_Selected = -1;
    m_Panel.ForgetSelections();
    // An empty list gives LB_ERR; then no record is loaded and UpdateControls is not run.
    if (list->SetCurSel(0) != dlg::LB_ERR) OnSelchangeAdapterList();
    return false;
}

// Goes by the list's selection, not by m_Selected, and gives null when no row is selected, so
// callers test the result before using it.
Adapter* ConfigDialog::SelectedRecord() const {
    const int sel = Item<dlg::ListBox>(IDC_ADAPTER_LIST)->GetCurSel();
    if (sel < 0 || sel >= m_AdapterCount) return nullptr;
    return m_Adapters[sel].get();
}

void ConfigDialog::OnSelchangeAdapterList() {
    // The question comes while m_Selected still names the adapter being left, because OnApply
    // stores the controls into that record. Edits that are declined are lost from the window when
    // LoadControls fills it again.
    if (m_Selected != -1 && SettingsChanged()) PromptToApply();
    const int sel = Item<dlg::ListBox>(IDC_ADAPTER_LIST)->GetCurSel();
    if (sel < 0 || sel >= m_AdapterCount) {
        UpdateControls(false);
        return;
    }
    m_Modified = 0;
    m_Selected = sel;
    Adapter& record = *m_Adapters[sel];
    // The record is read before LoadControls copies its fields, and the controls are enabled last,
    // because several rules look at the check boxes and lists just filled.
    record.ReadValues();
    LoadControls(record);
    UpdateControls(true);
}

// Fills the window from the record, with both lists emptied first so that rows of the previous
// adapter do not remain. ValueBindings ties each control to a record field, so the same table
// serves loading, storing and comparing.
void ConfigDialog::LoadControls(Adapter& record) {
    auto* polls = Item<dlg::ListBox>(IDC_POLL_LIST);
    auto* targets = Item<dlg::ListBox>(IDC_TARGET_LIST);
    polls->ResetContent();
    targets->ResetContent();
    for (const ValueBinding& binding : ValueBindings()) {
        const uint32_t value = record.*binding.field;
        if (binding.kind == BindingKind::kNumber) {
            SetDlgItemText(binding.id, NumberToEditText(value));
        } else {
            // Any nonzero value checks the box, which covers both the 1 of a plain check and the 2
            // of a link check.
            CheckDlgButton(binding.id, value != 0 ? dlg::BST_CHECKED : dlg::BST_UNCHECKED);
        }
    }
    std::vector<std::string> pollEntries;
    for (uint32_t address : record.Mapping().PollList())
        pollEntries.push_back(PollEntryText(address));
    polls->AddStrings(pollEntries);
    for (const TargetBinding& binding : record.Mapping().Bindings()) {
        const std::string wwn = driver::FormatWwn(binding.wwn);
        targets->AddString(TargetEntryText(wwn, binding.scsiId, record.NodePresence(wwn)));
    }
}

// Reads the check boxes rather than the record, so the panel and the LUN mapping dialog follow
// edits that have not been applied yet.
EditRules ConfigDialog::ShownRules() const {
    return {IsChecked(IDC_MULTIPLE_PATHS), IsChecked(IDC_LUN_MAPPING)};
}

void ConfigDialog::OpenLunMapping(Adapter& record, const LunMapRequest& request) {
    LunMapping dialog(request.useReportLuns, request.showDisableButton);
    dialog.SetAdapter(record, ShownRules());
    dialog.SetTarget(request.scsiId, request.wwn, request.fcId);
    dialog.DoModal();
}

// StoreControls and SettingsChanged both convert through here, so a value counts as changed
// exactly when Apply would store a different one.
uint32_t ConfigDialog::ShownValue(const ValueBinding& binding) const {
    switch (binding.kind) {
        case BindingKind::kCheck:
            return IsChecked(binding.id) ? 1 : 0;
        // A link check is stored as 2 when set, not 1; a checked box must give 2 again or an
        // untouched adapter would look changed.
        case BindingKind::kLinkCheck:
            return IsChecked(binding.id) ? 2 : 0;
        case BindingKind::kNumber:
            return uint32_t(EditTextToNumber(GetDlgItemText(binding.id)));
    }
    return 0;
}

void ConfigDialog::StoreControls(Adapter& record) const {
    for (const ValueBinding& binding : ValueBindings()) record.*binding.field = ShownValue(binding);

    // The lists are the working copy; the store takes them in list order. Add
    // Address refuses a 513th address, so the store's bound is never reached.
    MappingStore& store = record.Mapping();
    const auto* polls = Item<dlg::ListBox>(IDC_POLL_LIST);
    // Cleared first so that addresses deleted from the list do not survive in the store. Rows that
    // do not parse are skipped.
    store.ClearPollList();
    for (int i = 0; i < polls->GetCount(); ++i) {
        if (const auto address = ParsePollEntry(polls->GetText(i))) store.AddPollAddress(*address);
    }
    const auto* targets = Item<dlg::ListBox>(IDC_TARGET_LIST);
    store.ClearBindings();
    for (int i = 0; i < targets->GetCount(); ++i) {
        if (const auto entry = ParseTargetEntry(targets->GetText(i)))
            store.Bind(entry->scsiId, entry->wwn);
    }
}

// When the hive does not take the save (a full disk), a box says so and the
// settings stay pending: in the window and queued on the adapter.
void ConfigDialog::OnApply() {
    // No adapter is on screen, so there is no record to store into.
    if (m_Selected == -1) return;
    Adapter& record = *m_Adapters[m_Selected];
    StoreControls(record);
    if (RefusedWhilePending(*this)) {
        // StoreControls has already made the fields equal to the controls, so the comparison in
        // SettingsChanged would find nothing; the flag keeps the edits pending.
        m_Modified = 1;
        return;
    }
    if (record.WriteValues() == Adapter::kNotSaved) {
        MessageBox(NotSavedMessage(reg::LastHiveError()), {}, dlg::MB_OK | dlg::MB_ICONSTOP);
        m_Modified = 1;  // leaving the adapter or the window asks again
        return;
    }
    m_Modified = 0;
}

// Looks at three things in turn: changes the record itself reports, bound controls that differ
// from their fields, and m_Modified. The loop does not compare the target and poll lists; the
// panel reports its edits through MarkModified.
bool ConfigDialog::SettingsChanged() const {
    if (m_Selected == -1) return false;
    const Adapter& record = *m_Adapters[m_Selected];
    if (record.HasChanges()) return true;
    for (const ValueBinding& binding : ValueBindings()) {
        if (ShownValue(binding) != record.*binding.field) return true;
    }
    return m_Modified != 0;
}

// Returns 1 when the user chose OK, even if OnApply could not save, and 0 when the user declined.
// The callers in this window carry on in both cases.
int ConfigDialog::PromptToApply() {
    SettingsChangedDialog prompt;
    dlg::MessageBeep(dlg::MB_ICONEXCLAMATION);
    if (prompt.DoModal() != dlg::IDOK) return 0;
    OnApply();
    return 1;
}

// Leaves m_AdapterCount alone, so the slots below it are null afterwards. OnExit calls this just
// before it closes the window.
void ConfigDialog::DestroyRecords() {
    for (int i = 0; i < m_AdapterCount; ++i) m_Adapters[i].reset();
}

void ConfigDialog::OnExit() {
    // Must run before the records are destroyed, since both the comparison and the save use them.
    if (SettingsChanged()) PromptToApply();
    DestroyRecords();
    OnCancel();
}

void ConfigDialog::OnSysCommand(int id, intptr_t param) {
    logging::DebugMessage("OnSysCommand: %x %x", unsigned(id), unsigned(param));
    // The low four bits do not take part in the comparison: 0x0013 opens the About box just as
    // 0x0010 does.
    if ((id & 0xFFF0) == kAboutCommand) {
        AboutDialog about(m_DriverVersion);
        about.DoModal();
        return;
    }
    if ((id & 0xFFF0) == kHistoryCommand) {
        OnHistory();
        return;
    }
    // Closing from the system menu takes the same way as the Exit button, so unsaved edits are
    // asked about there too.
    if ((id & 0xFFF0) == dlg::SC_CLOSE) {
        OnExit();
        return;
    }
    dlg::Dialog::OnSysCommand(id, param);
}

// Unsaved edits are offered for saving first; after a rollback the adapter
// shown is read again.
void ConfigDialog::OnHistory() {
    if (m_Selected != -1 && SettingsChanged()) PromptToApply();
    HistoryDialog history;
    history.DoModal();
    if (!history.RolledBack() || m_Selected == -1) return;
    // Forgetting the selection makes the reload skip the question; otherwise the old values still
    // in the controls could be saved over the ones just rolled back. Other adapters are read when
    // they are next selected.
    m_Selected = -1;
    OnSelchangeAdapterList();
}

void ConfigDialog::OnDblclkAdapterList() {
    // Runs the full selection change first, so pending edits are offered for saving and the names
    // shown come from a record just read.
    OnSelchangeAdapterList();
    const Adapter* record = SelectedRecord();
    if (record == nullptr) return;
    AdapterInfoDialog info(record->NodeWwn(), record->PortWwn(), record->Description());
    info.DoModal();
}

void ConfigDialog::OnPerformance() {
    Adapter* record = SelectedRecord();
    if (record == nullptr) return;
    PerfDialog dialog(record->InterruptCoalesce, record->IosPerInterrupt, record->HgpOffset,
                      m_Modified);
    dialog.DoModal();
}

void ConfigDialog::OnNetwork() {
    Adapter* record = SelectedRecord();
    if (record == nullptr) return;
    NetworkDialog dialog(record->Network, m_Modified);
    dialog.DoModal();
}

void ConfigDialog::OnRemoveAdapter() {
    auto* list = Item<dlg::ListBox>(IDC_ADAPTER_LIST);
    const int i = list->GetCurSel();
    if (i < 0 || i >= m_AdapterCount) return;
    RemoveAdapterDialog warning(m_Adapters[i]->Description());
    // The pending check runs only after the user has confirmed.
    if (warning.DoModal() != dlg::IDOK || RefusedWhilePending(*this)) return;

    // The record is taken out of the array before the gap is closed, so it is still there for
    // RemoveKey. With four adapters and i = 1, slots 2 and 3 move to 1 and 2, and slot 3 is left
    // null.
    std::unique_ptr<Adapter> record = std::move(m_Adapters[i]);
    for (int k = i; k + 1 < m_AdapterCount; ++k) m_Adapters[k] = std::move(m_Adapters[k + 1]);
    --m_AdapterCount;
    list->DeleteString(i);
    if (record->RemoveKey() != reg::kSuccess)
        MessageBox(NotSavedMessage(reg::LastHiveError()), {}, dlg::MB_OK | dlg::MB_ICONSTOP);
    record.reset();
    // The old index may now name another adapter or none; -1 keeps SettingsChanged from comparing
    // the controls with the wrong record.
    m_Selected = -1;
    UpdateControls(false);
}

void ConfigDialog::OnFirmware() {
    Adapter* record = SelectedRecord();
    if (record == nullptr) return;
    // The progress window is modeless and has to outlive this call, so the window list takes
    // ownership. Null means that the file choice was cancelled or the window could not be created.
    if (auto window = DownloadFirmware(*record)) m_FirmwareWindows.push_back(std::move(window));
}

void ConfigDialog::OnMemory() {
    Adapter* record = SelectedRecord();
    if (record == nullptr) return;
    MemoryDumpDialog dialog;
    dialog.m_Adapter = record;
    dialog.DoModal();
}

void ConfigDialog::OnResetBus() {
    if (Adapter* record = SelectedRecord()) record->Device().ResetBus();
}

// Gives the adapter list its own keys: Space selects the first adapter or, with one selected, acts
// as a double click; Up and Down move and wrap round.
int ConfigDialog::VKeyToItem(int listId, int key, int caretIndex) {
    if (listId != IDC_ADAPTER_LIST) return dlg::Dialog::VKeyToItem(listId, key, caretIndex);
    // No window handles here: the list's and the window's resource numbers stand in.
    logging::DebugMessage("VKeyToItem: %x %x %x %x", unsigned(key), unsigned(caretIndex),
                          unsigned(IDC_ADAPTER_LIST), unsigned(IDD_CONFIG));
    auto* list = Item<dlg::ListBox>(IDC_ADAPTER_LIST);
    const int count = list->GetCount();
    const int sel = list->GetCurSel();
    switch (key) {
        case dlg::VK_SPACE:
            if (sel < 0) {
                list->SetCurSel(0);
                // Setting the selection in code is not a user's choice, so the change notification
                // is raised here to load the adapter.
                PostCommand(IDC_ADAPTER_LIST, dlg::LBN_SELCHANGE);
            } else {
                PostCommand(IDC_ADAPTER_LIST, dlg::LBN_DBLCLK);
            }
            break;
        case dlg::VK_UP:
            // Wraps at the top: with three adapters, Up on row 0 goes to row 2, and Down on row 2
            // goes back to 0. With no selection the row stays unset and the call below disables
            // the controls.
            if (sel >= 0) list->SetCurSel(sel == 0 ? count - 1 : sel - 1);
            OnSelchangeAdapterList();
            break;
        case dlg::VK_DOWN:
            if (sel >= 0) list->SetCurSel(sel == count - 1 ? 0 : sel + 1);
            OnSelchangeAdapterList();
            break;
        default:
            break;
    }
    // As in the Windows message of this name, -2 says the key is fully handled, so the list does
    // nothing more with it; this also holds for keys without a case above.
    return -2;
}

bool ConfigDialog::DestroyWindow() {
    if (logging::DebugLogOn()) ShowWarning(kDoneWithDebugMessages);
    // Closes the firmware windows still open or hidden before the main window itself goes away.
    m_FirmwareWindows.clear();
    return dlg::Dialog::DestroyWindow();
}

bool ConfigDialog::EnableAllowed(EnableRule rule) const {
    switch (rule) {
        case EnableRule::kActive:
            return true;
        case EnableRule::kPollSelected:
            return Item<dlg::ListBox>(IDC_POLL_LIST)->GetCurSel() != dlg::LB_ERR;
        case EnableRule::kAddressTyped:
            // Only asks whether something has been typed, not whether it is a valid address.
            return GetDlgItem(IDC_POLL_ADDRESS)->GetWindowTextLength() > 0;
        case EnableRule::kLunMapAllowed:
            return Item<dlg::ListBox>(IDC_TARGET_LIST)->GetCurSel() != dlg::LB_ERR &&
                   IsChecked(IDC_LUN_MAPPING);
        case EnableRule::kLunMappingOn:
            return IsChecked(IDC_LUN_MAPPING);
        case EnableRule::kMappingSelected:
            return Item<dlg::ListBox>(IDC_TARGET_LIST)->GetCurSel() != dlg::LB_ERR;
        case EnableRule::kAdapterAbsent: {
            // An adapter whose device may only be out of reach is not absent.
            const Adapter* record = SelectedRecord();
            return record != nullptr && !record->Present() && !record->Unreachable();
        }
    }
    return false;
}

// Must run again whenever a selection, check box or text that a rule reads has changed. With
// active false, every control it reaches with EnableWindow is disabled.
void ConfigDialog::UpdateControls(bool active) {
    for (const GovernedControl& governed : GovernedControls()) {
        dlg::Control* control = GetDlgItem(governed.id);
        if (control == nullptr) continue;
        if (governed.group >= 0) {
            if (!m_Profile->Shows(governed.group)) {
                control->ShowWindow(dlg::SW_HIDE);
                continue;
            }
            control->ShowWindow(dlg::SW_SHOW);
            // The group is visible but its enable bit is clear, so the control keeps the enabled
            // state it already has.
            if (!m_Profile->Enables(governed.group)) continue;
        }
        control->EnableWindow(active && EnableAllowed(governed.rule));
    }
}
