// The system menu of a dialog as a popup menu.
#pragma once

#include <QPoint>
#include <QWidget>

#include "platform/dialog/system_menu.h"

namespace dlg::qt {

// Shows the menu's items at globalPos and waits; returns the command id of
// the item chosen, 0 when none was.
int PopupSystemMenu(const SystemMenu& menu, QWidget* window, const QPoint& globalPos);

}  // namespace dlg::qt
