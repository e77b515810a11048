#include "ui/select_wwn.h"

#include <string>

#include "driver/wwn.h"
#include "model/binding_rules.h"
#include "model/mapping_edit.h"
#include "model/mapping_texts.h"
#include "resources/resource.h"
#include "ui/select_scsi_id.h"

namespace {

// A node entry begins with the node's WWPN, 16 digits.
constexpr size_t kWwnDigits = 16;

}  // namespace

SelectWwn::SelectWwn(bool allowMultiplePaths)
    : dlg::Dialog(IDD_SELECT_WWN), m_AllowMultiplePaths(allowMultiplePaths) {
    OnCommand(IDC_NODE_LIST, dlg::LBN_SELCHANGE, &SelectWwn::OnSelchangeNodeList);
}

bool SelectWwn::OnInitDialog() {
    dlg::Dialog::OnInitDialog();
    if (m_Adapter == nullptr) return true;
    // One sorted insertion for the whole list: tens of thousands of nodes stay quick.
    Item<dlg::ListBox>(IDC_NODE_LIST)->AddStrings(OfferableNodes(*m_Adapter, m_AllowMultiplePaths));
    return true;
}

void SelectWwn::OnSelchangeNodeList() {
    if (Item<dlg::ListBox>(IDC_NODE_LIST)->GetCurSel() != dlg::LB_ERR) {
        GetDlgItem(dlg::IDOK)->EnableWindow(true);
    }
}

void SelectWwn::OnOK() {
    const auto* nodes = Item<dlg::ListBox>(IDC_NODE_LIST);
    const int sel = nodes->GetCurSel();
    if (sel != dlg::LB_ERR && m_Adapter != nullptr && m_Targets != nullptr) {
        const std::string wwn = nodes->GetText(sel).substr(0, kWwnDigits);
        const ScsiIdSet ids = FreeScsiIds(*m_Targets);
        int result = -1;
        SelectScsiId select;
        select.SetWwn(wwn);
        select.SetIds(ids);
        select.SetResult(result);
        if (select.DoModal() == dlg::IDOK && result != -1) {
            MappingEdit edit(*m_Adapter, {m_AllowMultiplePaths, false});
            const EditResult bound = edit.Bind(*driver::ParseWwn(wwn), result);
            if (bound.ok()) {
                m_Targets->AddString(TargetEntryText(wwn, result, m_Adapter->NodePresence(wwn)));
            } else {
                MessageBox(bound.reason, {}, dlg::MB_OK);
            }
        }
    }
    EndDialog(dlg::IDOK);
}
