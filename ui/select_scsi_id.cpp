/*
 * Offers the free SCSI IDs as rows and writes the chosen one to the caller's result, which also
 * supplies the starting row.
 */
#include "ui/select_scsi_id.h"

#include "model/mapping_texts.h"
#include "platform/dialog/list_box.h"
#include "resources/resource.h"

SelectScsiId::SelectScsiId() : dlg::Dialog(IDD_SELECT_SCSI_ID) {}

bool SelectScsiId::OnInitDialog() {
    dlg::Dialog::OnInitDialog();
    SetDlgItemText(IDC_BIND_WWN, m_Wwn);
    auto* list = Item<dlg::ListBox>(IDC_SCSI_ID_LIST);
    std::vector<std::string> entries;
    for (int id = 0; id < kMaxScsiIds; ++id) {
        if (m_Ids != nullptr && m_Ids->test(size_t(id))) entries.push_back(ScsiIdEntryText(id));
    }
    list->AddStrings(entries);
    if (list->GetCount() > 0) {
        const int start = m_Result != nullptr ? *m_Result : -1;
        // If the starting ID is not among the rows, the first row is selected.
        const int at = list->FindStringExact(-1, ScsiIdEntryText(start));
        list->SetCurSel(at >= 0 ? at : 0);
    }
    return true;
}

void SelectScsiId::OnOK() {
    const auto* list = Item<dlg::ListBox>(IDC_SCSI_ID_LIST);
    const int sel = list->GetCurSel();
    // No selection gives -1 although the dialog still ends with OK, so a caller has to check both.
    const auto id = sel >= 0 ? ParseScsiIdEntry(list->GetText(sel)) : std::nullopt;
    if (m_Result != nullptr) *m_Result = id.value_or(-1);
    EndDialog(dlg::IDOK);
}
