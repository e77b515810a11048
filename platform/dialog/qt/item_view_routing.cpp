/*
 * Translates a Qt key press into the Windows virtual key that a list acts on. The result 0 makes
 * the routed view ignore the event, so that it travels on to the parent widget.
 */
#include "platform/dialog/qt/item_view_routing.h"

namespace dlg::qt {

int ListVirtualKey(const QKeyEvent& event) {
    // Shift is not tested: Shift+Down still gives VK_DOWN, while Ctrl+A gives 0.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
    switch (event.key()) {
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_Space:
            return VK_SPACE;
        default:
            break;
    }
    int key = event.key();
    // Letters and digits: their virtual keys are the upper-case characters.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    return 0;
}

}  // namespace dlg::qt
