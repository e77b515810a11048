/*
 * Opens the platform's message box with one fixed title and style.
 */
#include "ui/warning_box.h"

#include "platform/dialog/dialog_constants.h"
#include "platform/dialog/message_box.h"

void ShowWarning(std::string_view text) {
    dlg::MessageBox(text, kAppTitle, dlg::MB_OK | dlg::MB_ICONWARNING | dlg::MB_TOPMOST);
}
