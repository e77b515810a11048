/*
 * Adds trace lines to the dialog's list box, dropping a line when the list item is not found.
 */
#include "app/debug_dialog.h"

#include "platform/dialog/list_box.h"
#include "resources/resource.h"

DebugDialog::DebugDialog() : dlg::Dialog(IDD_DEBUG) {}

void DebugDialog::AddLine(std::string_view text) {
    if (auto* list = Item<dlg::ListBox>(IDC_DEBUG_LIST)) list->AddString(text);
}
