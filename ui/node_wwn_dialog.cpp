/*
 * Loads the stored node name settings into the controls and writes them back on OK. OK checks the
 * typed text first, then whether another change is waiting, and only then writes; a failure at any
 * of these steps leaves the dialog open.
 */
#include "ui/node_wwn_dialog.h"

#include <cstdio>
#include <utility>

#include "platform/dialog/data_exchange.h"
#include "resources/resource.h"
#include "ui/pending_refusal.h"

#ifndef PMR_NODE_WWN_PREFIX
#error "PMR_NODE_WWN_PREFIX (the build setting of the node name's upper half) is not set"
#endif

const char* NodeWwnPrefix() {
    return PMR_NODE_WWN_PREFIX;
}

NodeWwnDialog::NodeWwnDialog(std::string currentWwn)
    : dlg::Dialog(IDD_NODE_WWN), m_CurrentWwn(std::move(currentWwn)) {}

void NodeWwnDialog::DoDataExchange(dlg::DataExchange& dx) {
    dlg::DDX_Text(dx, IDC_CURRENT_NODE_WWN, m_CurrentWwn);
}

bool NodeWwnDialog::OnInitDialog() {
    dlg::Dialog::OnInitDialog();
    SetDlgItemText(IDC_NODE_WWN_PREFIX, NodeWwnPrefix());

    std::string text;
    if (const auto settings = ReadNodeWwnSettings()) {
        // Without a stored ID the field stays empty, which differs from a stored 0, shown as "0".
        if (settings->nodeId) {
            // A 32-bit value needs at most 8 hexadecimal digits and the terminator, so it fits.
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", *settings->nodeId);
            text = hex;
        }
        // A stored UniqueNodeWwns checks the box when it is not 0.
        if (settings->unique) CheckDlgButton(IDC_UNIQUE_NODE_WWNS, dlg::BST_CHECKED);
    }
    SetDlgItemText(IDC_NEW_NODE_ID, text);
    return true;
}

void NodeWwnDialog::OnOK() {
    const std::string text = GetDlgItemText(IDC_NEW_NODE_ID);
    const std::optional<uint32_t> nodeId = ParseNodeId(text);
    // An empty field is accepted and passes on no ID; only text that does not parse is refused.
    if (!text.empty() && !nodeId) {
        MessageBox(kHexDigitsMessage, {}, dlg::MB_OK | dlg::MB_ICONSTOP);
        GotoDlgCtrl(IDC_NEW_NODE_ID);
        return;
    }

    if (RefusedWhilePending(*this)) return;
    if (!WriteNodeWwnSettings({nodeId, IsChecked(IDC_UNIQUE_NODE_WWNS)})) {
        // The dialog stays open with what was typed.
        MessageBox(kNotSavedMessage, {}, dlg::MB_OK | dlg::MB_ICONSTOP);
        return;
    }
    EndDialog(dlg::IDOK);
}
