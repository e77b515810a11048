/*
 * Turns the close box, Escape, Return and background right clicks into calls on the view, which
 * acts on the model. The window never closes itself; it disappears when the view hides or deletes
 * it. After Orphan, m_View is null and no more actions are sent.
 */
#include "platform/dialog/qt/dialog_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QShortcut>

#include "platform/dialog/dialog_constants.h"
#include "platform/dialog/dialog_template.h"
#include "platform/dialog/qt/dialog_view.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

namespace {

bool HasSystemMenu(uint32_t style) {
    return (style & WS_SYSMENU) != 0;
}

Qt::WindowFlags DialogFlags(uint32_t style) {
    // CustomizeWindowHint switches off Qt's default decorations, so each one wanted has to be
    // added below.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    // A window manager draws a frame only with a title bar: a framed window
    // without a caption gets an empty one.
    const bool framed = (style & (WS_CAPTION | WS_THICKFRAME)) != 0 || (style & DS_MODALFRAME) != 0;
    if (framed) flags |= Qt::WindowTitleHint;
    if (HasSystemMenu(style)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

}  // namespace

DialogWindow::DialogWindow(DialogView& view, QWidget* parent, uint32_t style, bool modal)
    : QDialog(parent, DialogFlags(style)), m_View(&view) {
    // A parent alone only keeps the window above it; the modality is what blocks the parent.
    if (parent != nullptr && modal) setWindowModality(Qt::WindowModal);
    if (HasSystemMenu(style)) {
        // Where the window manager leaves Alt+Space to the program.
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
        connect(shortcut, &QShortcut::activated, [this] {
            if (m_View != nullptr) m_View->ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
        });
    }
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open until the model decides.
    event->ignore();
    if (m_View != nullptr) m_View->Act([](Dialog& dialog) { return User::CloseBox(dialog); });
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    int key = 0;
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Escape) key = VK_ESCAPE;
        // The keypad's Enter arrives with KeypadModifier, which is why that modifier is let
        // through above.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) key = VK_RETURN;
    }
    // Goes to QWidget, past QDialog, whose own handler would treat Escape and Return itself.
    if (key == 0 || m_View == nullptr) return QWidget::keyPressEvent(event);
    event->accept();
    m_View->Act([key](Dialog& dialog) { return User::KeyPress(dialog, 0, key); });
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    // A right click that a child widget ignored also arrives here, so the position is checked for
    // a child.
    if (m_View == nullptr || childAt(event->pos()) != nullptr) return event->ignore();
    event->accept();
    m_View->ShowSystemMenu(event->globalPos());
}

}  // namespace dlg::qt
