/*
 * Builds a temporary QMenu in which each action carries its command id as data, then blocks in
 * exec() until the user picks an item or dismisses the menu, which yields a null action.
 */
#include "platform/dialog/qt/system_menu_view.h"

#include <QAction>
#include <QMenu>

namespace dlg::qt {

int PopupSystemMenu(const SystemMenu& menu, QWidget* window, const QPoint& globalPos) {
    QMenu popup(window);
    for (const MenuItem& item : menu.Items()) {
        if (item.IsSeparator()) {
            popup.addSeparator();
            continue;
        }
        QAction* action = popup.addAction(QString::fromStdString(item.text));
        action->setData(item.id);
        action->setEnabled(item.IsEnabled());
    }
    QAction* chosen = popup.exec(globalPos);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

}  // namespace dlg::qt
