/*
 * Shows the given description in the warning and removes nothing itself; the answer is the
 * dialog's result.
 */
#include "ui/remove_adapter_dialog.h"

#include <utility>

#include "platform/dialog/data_exchange.h"
#include "resources/resource.h"

RemoveAdapterDialog::RemoveAdapterDialog(std::string description)
    : dlg::Dialog(IDD_REMOVE_ADAPTER), m_Description(std::move(description)) {}

void RemoveAdapterDialog::DoDataExchange(dlg::DataExchange& dx) {
    dlg::DDX_Text(dx, IDC_REMOVE_DESCRIPTION, m_Description);
}
