// The QDialog of a view. Only the model ends or closes a dialog: the close
// box, Escape and Return become user actions, Qt's own accept/reject do
// nothing.
#pragma once

#include <QDialog>
#include <cstdint>

namespace dlg::qt {

class DialogView;

class DialogWindow : public QDialog {
  public:
    // The window's frame, title bar and system menu as the template's style
    // asks for them. A window with an owner (parent) stays above it; a modal
    // one also blocks it.
    DialogWindow(DialogView& view, QWidget* parent, uint32_t style, bool modal);

    void accept() override {}
    void reject() override {}
    void done(int /*result*/) override {}
    // The view is going: the window does nothing more.
    void Orphan() { m_View = nullptr; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A right click on the dialog's background opens the system menu.
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    DialogView* m_View;
};

}  // namespace dlg::qt
