// The QDialog of a view. Only the model ends or closes a dialog: the close
// box, Escape and Return become user actions, Qt's own accept/reject do
// nothing.
#pragma once

#include <QDialog>

namespace dlg::qt {

class DialogView;

class DialogWindow : public QDialog {
  public:
    // hasSystemMenu: the title bar has the close box and the system menu.
    DialogWindow(DialogView& view, QWidget* parent, bool hasCaption, bool hasSystemMenu);

    void accept() override {}
    void reject() override {}
    void done(int /*result*/) override {}
    // The view is going: the window does nothing more.
    void Orphan() { view_ = nullptr; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A right click on the dialog's background opens the system menu.
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    DialogView* view_;
};

}  // namespace dlg::qt
