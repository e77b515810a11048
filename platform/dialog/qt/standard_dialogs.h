// Message boxes and the file-open / file-save dialogs as Qt dialogs.
#pragma once

#include <QStringList>
#include <QWidget>

#include "platform/dialog/file_dialog.h"
#include "platform/dialog/message_box.h"

namespace dlg::qt {

// Shows the box (modal to owner when there is one) and waits; returns the
// button chosen (IDOK, IDYES ...).
int RunMessageBox(const MessageBoxRequest& request, QWidget* owner);

// "Firmware|*.awc;*.prg||" -> "Firmware (*.awc *.prg)", one per filter.
QStringList NameFilters(const FileDialogRequest& request);

// Shows the dialog and waits. A chosen name without an extension gets the
// default extension; must-exist and the overwrite prompt follow the flags.
FileDialogAnswer RunFileDialog(const FileDialogRequest& request, QWidget* owner);

}  // namespace dlg::qt
