/*
 * Shows an adapter's node WWN, port WWN and description, and opens a second dialog, given the node
 * WWN, when the change button is clicked.
 */
#include "ui/adapter_info_dialog.h"

#include <utility>

#include "platform/dialog/data_exchange.h"
#include "resources/resource.h"
#include "ui/node_wwn_dialog.h"

AdapterInfoDialog::AdapterInfoDialog(std::string nodeWwn, std::string portWwn,
                                     std::string description)
    : dlg::Dialog(IDD_ADAPTER_INFO),
      m_NodeWwn(std::move(nodeWwn)),
      m_PortWwn(std::move(portWwn)),
      m_Description(std::move(description)) {
    OnCommand(IDC_CHANGE_NODE_WWN, dlg::BN_CLICKED, &AdapterInfoDialog::OnChangeNodeWwn);
}

void AdapterInfoDialog::DoDataExchange(dlg::DataExchange& dx) {
    dlg::DDX_Text(dx, IDC_NODE_WWN, m_NodeWwn);
    dlg::DDX_Text(dx, IDC_PORT_WWN, m_PortWwn);
    dlg::DDX_Text(dx, IDC_ADAPTER_DESCRIPTION, m_Description);
}

void AdapterInfoDialog::OnChangeNodeWwn() {
    NodeWwnDialog dialog(m_NodeWwn);
    // Blocks until that dialog closes; the result is not looked at, so OK and Cancel are treated
    // alike here.
    dialog.DoModal();
}
