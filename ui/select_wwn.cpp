/*
 * Lists the adapter's offerable nodes, asks for an ID through SelectScsiId on OK, and binds the
 * picked node through MappingEdit. The target list gets its row only after the binding is
 * accepted, so a refusal leaves it unchanged. Adapter and target list must be set before the
 * dialog is shown.
 */
#include "ui/select_wwn.h"

#include <string>

#include "driver/wwn.h"
#include "model/binding_rules.h"
#include "model/mapping_edit.h"
#include "model/mapping_texts.h"
#include "resources/resource.h"
#include "ui/select_scsi_id.h"

SelectWwn::SelectWwn(bool allowMultiplePaths)
    : dlg::Dialog(IDD_SELECT_WWN), m_AllowMultiplePaths(allowMultiplePaths) {
    OnCommand(IDC_NODE_LIST, dlg::LBN_SELCHANGE, &SelectWwn::OnSelchangeNodeList);
}

bool SelectWwn::OnInitDialog() {
    dlg::Dialog::OnInitDialog();
    if (m_Adapter == nullptr) return true;
    // Tens of thousands of nodes: the list formats only the rows it shows.
    auto nodes = std::make_shared<const std::vector<OfferableNode>>(
        OfferableNodes(*m_Adapter, m_AllowMultiplePaths));
    // The row callback holds its own share of this vector, and OnOK indexes the same one, so a row
    // number means the same node in both.
    m_Nodes = nodes;
    Item<dlg::ListBox>(IDC_NODE_LIST)->SetRows(static_cast<int>(nodes->size()), [nodes](int row) {
        return NodeEntryText((*nodes)[size_t(row)]);
    });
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
    if (sel != dlg::LB_ERR && m_Nodes && size_t(sel) < m_Nodes->size() && m_Adapter != nullptr &&
        m_Targets != nullptr) {
        const driver::Wwn wwpn = (*m_Nodes)[size_t(sel)].wwpn;
        const std::string wwn = driver::FormatWwn(wwpn);
        // SelectScsiId keeps pointers to this set and to the result, so both are declared before
        // it and outlive it.
        const ScsiIdSet ids = FreeScsiIds(*m_Targets);
        int result = -1;
        SelectScsiId select;
        select.SetWwn(wwn);
        select.SetIds(ids);
        select.SetResult(result);
        // OK alone is not enough: it also comes back with -1 when no ID was selected.
        if (select.DoModal() == dlg::IDOK && result != -1) {
            MappingEdit edit(*m_Adapter, {m_AllowMultiplePaths, false});
            const EditResult bound = edit.Bind(wwpn, result);
            if (bound.ok()) {
                m_Targets->AddString(
                    TargetEntryText(wwn, result, m_Adapter->Device().NodePresence(wwpn)));
            } else {
                MessageBox(bound.reason, {}, dlg::MB_OK);
            }
        }
    }
    EndDialog(dlg::IDOK);
}
