/*
 * Lists the recorded change sets, shows the values of the selected one and rolls the configuration
 * back on request. LoadSets fills m_Sets and the list in the same order, so a row number is also
 * an index into m_Sets for both handlers. After a rollback the sets are loaded again, and
 * RolledBack tells the caller that stored settings have changed.
 */
#include "ui/history_dialog.h"

#include <string>

#include "model/change_text.h"
#include "model/config_rollback.h"
#include "platform/dialog/list_box.h"
#include "resources/resource.h"

HistoryDialog::HistoryDialog() : dlg::Dialog(IDD_HISTORY) {
    OnCommand(IDC_HISTORY_SETS, dlg::LBN_SELCHANGE, &HistoryDialog::OnSelchangeSets);
    OnCommand(IDC_ROLL_BACK, dlg::BN_CLICKED, &HistoryDialog::OnRollBack);
}

bool HistoryDialog::OnInitDialog() {
    dlg::Dialog::OnInitDialog();
    LoadSets();
    return true;
}

// Empties both lists and m_Sets and disables Roll Back before reading, so a failed read leaves
// nothing old to select.
void HistoryDialog::LoadSets() {
    auto* sets = Item<dlg::ListBox>(IDC_HISTORY_SETS);
    sets->ResetContent();
    Item<dlg::ListBox>(IDC_HISTORY_VALUES)->ResetContent();
    GetDlgItem(IDC_ROLL_BACK)->EnableWindow(false);
    m_Sets.clear();
    if (const reg::Status status = reg::ListChangeSets(kHistoryShown, "", m_Sets, true)) {
        MessageBox("The history cannot be read: " + reg::StatusText(status), {},
                   dlg::MB_OK | dlg::MB_ICONSTOP);
        return;
    }
    std::vector<std::string> lines;
    for (const reg::ChangeSet& set : m_Sets) lines.push_back(SetLine(set));
    sets->AddStrings(lines);
}

void HistoryDialog::OnSelchangeSets() {
    const int sel = Item<dlg::ListBox>(IDC_HISTORY_SETS)->GetCurSel();
    auto* values = Item<dlg::ListBox>(IDC_HISTORY_VALUES);
    values->ResetContent();
    if (sel < 0 || size_t(sel) >= m_Sets.size()) {
        GetDlgItem(IDC_ROLL_BACK)->EnableWindow(false);
        return;
    }
    const reg::ChangeSet& set = m_Sets[size_t(sel)];
    // The first line tells when, by whom and with which command the set was made; one line per
    // changed value follows.
    std::vector<std::string> lines{TimeText(set.time) + "  " + set.user + " (uid " +
                                   std::to_string(set.uid) + ")  " + set.command};
    for (const reg::ChangedValue& value : set.values) lines.push_back(ChangeLine(value));
    values->AddStrings(lines);
    // A set that a later one has already undone cannot be rolled back again from here.
    GetDlgItem(IDC_ROLL_BACK)->EnableWindow(set.undoneBy == 0);
}

void HistoryDialog::OnRollBack() {
    const int sel = Item<dlg::ListBox>(IDC_HISTORY_SETS)->GetCurSel();
    if (sel < 0 || size_t(sel) >= m_Sets.size()) return;
    // Copied because LoadSets replaces m_Sets below.
    const int64_t id = m_Sets[size_t(sel)].id;
    const std::string question = "Bring the configuration back to what it was before change set " +
                                 std::to_string(id) +
                                 "?\nThis undoes it and every later change set.";
    if (MessageBox(question, {}, dlg::MB_YESNO | dlg::MB_ICONQUESTION) != dlg::IDYES) return;
    const RollbackOutcome outcome = RollBack(PlanRollback(id));
    if (!outcome.ok()) {
        MessageBox("The configuration was not rolled back: " + outcome.failure, {},
                   dlg::MB_OK | dlg::MB_ICONSTOP);
        return;
    }
    // Stays true until the dialog is gone, so a later failed attempt does not hide an earlier
    // success.
    m_RolledBack = true;
    // With id 12 and recorded 15 this reads "Rolled back to before change set 12 (change set
    // 15)."; a recorded value of 0 leaves out the bracket.
    std::string done =
        "Rolled back to before change set " + std::to_string(id) +
        (outcome.recorded ? " (change set " + std::to_string(outcome.recorded) + ")." : ".");
    for (const DriverRefusal& refusal : outcome.driverRefusals)
        done += "\nThe driver refused " + refusal.request + ": error " +
                std::to_string(refusal.code) + "; the change is stored in the registry.";
    MessageBox(done, {}, dlg::MB_OK | dlg::MB_ICONINFORMATION);
    LoadSets();
}
