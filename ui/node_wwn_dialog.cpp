#include "ui/node_wwn_dialog.h"

#include <cstdio>
#include <utility>

#include "model/registry_paths.h"
#include "platform/dialog/data_exchange.h"
#include "platform/registry/registry.h"
#include "resources/resource.h"

#ifndef PMR_NODE_WWN_PREFIX
#error "PMR_NODE_WWN_PREFIX (the build setting of the node name's upper half) is not set"
#endif

namespace {

constexpr size_t kMaxNodeIdDigits = 8;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

const char* NodeWwnPrefix() {
    return PMR_NODE_WWN_PREFIX;
}

std::optional<uint32_t> ParseNodeId(std::string_view text) {
    if (text.empty() || text.size() > kMaxNodeIdDigits) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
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
    reg::Key service;
    if (reg::OpenKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kRead, service) ==
        reg::kSuccess) {
        uint32_t value = 0;
        if (reg::QueryDword(service, kNodeIdValue, value) == reg::kSuccess) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", value);
            text = hex;
        }
        if (reg::QueryDword(service, kUniqueNodeWwnsValue, value) == reg::kSuccess) {
            CheckDlgButton(IDC_UNIQUE_NODE_WWNS,
                           value != 0 ? dlg::BST_CHECKED : dlg::BST_UNCHECKED);
        }
    }
    SetDlgItemText(IDC_NEW_NODE_ID, text);
    return true;
}

void NodeWwnDialog::OnOK() {
    const std::string text = GetDlgItemText(IDC_NEW_NODE_ID);
    const std::optional<uint32_t> nodeId = ParseNodeId(text);
    if (!text.empty() && !nodeId) {
        MessageBox(kHexDigitsMessage, {}, dlg::MB_OK | dlg::MB_ICONSTOP);
        GotoDlgCtrl(IDC_NEW_NODE_ID);
        return;
    }

    reg::Key service;
    if (reg::OpenKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service) ==
        reg::kSuccess) {
        // Both values change together.
        reg::WriteBatch batch;
        if (nodeId)
            reg::SetDword(service, kNodeIdValue, *nodeId);
        else
            reg::DeleteValue(service, kNodeIdValue);
        if (IsDlgButtonChecked(IDC_UNIQUE_NODE_WWNS) == dlg::BST_CHECKED)
            reg::SetDword(service, kUniqueNodeWwnsValue, 1);
        else
            reg::DeleteValue(service, kUniqueNodeWwnsValue);
        batch.Commit();
        reg::FlushKey(service);
    }
    EndDialog(dlg::IDOK);
}
