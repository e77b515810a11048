/*
 * Splits the packed Network value into its parts on construction, shows them in the controls and
 * packs them again on OK. The parts as found stay in the members, so OK can tell whether anything
 * changed. Until OK succeeds, neither the caller's value nor its modified flag is touched.
 */
#include "ui/network_dialog.h"

#include <string>

#include "model/packed_values.h"
#include "resources/resource.h"
#include "ui/value_binding.h"

namespace {

// The controls that follow "Enable Networking".
constexpr int kNetworkingControls[] = {IDC_CLASS_OF_SERVICE, IDC_MTU,    IDC_MTU_LABEL,
                                       IDC_CLASS2,           IDC_CLASS3, IDC_DISABLE_FCP_POLL};

int CheckState(bool on) {
    return on ? dlg::BST_CHECKED : dlg::BST_UNCHECKED;
}

}  // namespace

NetworkDialog::NetworkDialog(uint32_t& network, int& modified)
    : dlg::Dialog(IDD_NETWORK),
      m_Network(network),
      m_Modified(modified),
      m_Enabled(UnpackNetwork(network).enabled),
      m_Class2(UnpackNetwork(network).class2),
      m_PollDisabled(UnpackNetwork(network).pollDisabled),
      m_Mtu(UnpackNetwork(network).mtu) {
    OnCommand(IDC_ENABLE_NETWORKING, dlg::BN_CLICKED, &NetworkDialog::EnableControls);
    OnCommand(IDC_CLASS2, dlg::BN_CLICKED, &NetworkDialog::OnClass2);
    OnCommand(IDC_CLASS3, dlg::BN_CLICKED, &NetworkDialog::OnClass3);
}

bool NetworkDialog::OnInitDialog() {
    dlg::Dialog::OnInitDialog();
    CheckDlgButton(IDC_ENABLE_NETWORKING, CheckState(m_Enabled));
    CheckDlgButton(IDC_CLASS2, CheckState(m_Class2));
    CheckDlgButton(IDC_CLASS3, CheckState(!m_Class2));
    SetDlgItemText(IDC_MTU, std::to_string(static_cast<int>(m_Mtu)));
    CheckDlgButton(IDC_DISABLE_FCP_POLL, CheckState(m_PollDisabled));
    EnableControls();
    return true;
}

// Reads the check box, not m_Enabled, so it serves both the click and the opening; OnInitDialog
// must set the box before calling it.
void NetworkDialog::EnableControls() {
    const bool on = IsChecked(IDC_ENABLE_NETWORKING);
    for (int id : kNetworkingControls) {
        if (dlg::Control* control = GetDlgItem(id)) control->EnableWindow(on);
    }
}

// Sets both boxes outright, so a click on the class already chosen cannot leave the pair without a
// choice.
void NetworkDialog::OnClass2() {
    CheckDlgButton(IDC_CLASS2, dlg::BST_CHECKED);
    CheckDlgButton(IDC_CLASS3, dlg::BST_UNCHECKED);
}

void NetworkDialog::OnClass3() {
    CheckDlgButton(IDC_CLASS3, dlg::BST_CHECKED);
    CheckDlgButton(IDC_CLASS2, dlg::BST_UNCHECKED);
}

void NetworkDialog::OnOK() {
    const bool enabled = IsChecked(IDC_ENABLE_NETWORKING);
    // Class 2 counts only when it alone is checked; any other combination is stored as class 3.
    const bool class2 = IsChecked(IDC_CLASS2) && !IsChecked(IDC_CLASS3);
    const bool pollDisabled = IsChecked(IDC_DISABLE_FCP_POLL);
    // Read like the main window's edits; a negative number wraps to a large one.
    const uint32_t mtu = static_cast<uint32_t>(EditTextToNumber(GetDlgItemText(IDC_MTU)));
    // An MTU out of range leaves the dialog open without a word.
    const NetworkParts parts{enabled, class2, pollDisabled, mtu};
    // Tested before anything is written, so a rejected entry leaves the record as it was.
    if (!NetworkPartsInRange(parts)) return;

    if (enabled != m_Enabled || class2 != m_Class2 || pollDisabled != m_PollDisabled ||
        mtu != m_Mtu) {
        // Only ever set here, never cleared, so that changes made earlier elsewhere stay marked.
        m_Modified = 1;
    }
    m_Network = PackNetwork(parts);
    EndDialog(dlg::IDOK);
}
