/*
 * Shows a message box, waits for the answer and returns it as a Windows button id. The request's
 * type yields the list of ids; from that list come the Qt buttons, the decision whether the box
 * may be dismissed without pressing one, and the way back from the clicked button to its id.
 */
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/dialog/dialog_constants.h"
#include "platform/dialog/qt/standard_dialogs.h"

namespace dlg::qt {

namespace {

QMessageBox::Icon BoxIcon(unsigned type) {
    // The type also carries the button set and other flags, so the icon bits are singled out
    // before they are compared.
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButton BoxButton(int id) {
    switch (id) {
        case IDOK:
            return QMessageBox::Ok;
        case IDCANCEL:
            return QMessageBox::Cancel;
        case IDABORT:
            return QMessageBox::Abort;
        case IDRETRY:
            return QMessageBox::Retry;
        case IDIGNORE:
            return QMessageBox::Ignore;
        case IDYES:
            return QMessageBox::Yes;
        case IDNO:
            return QMessageBox::No;
        default:
            return QMessageBox::NoButton;
    }
}

// As in Windows, Escape and the close box answer only a box that has a
// Cancel button or OK alone; Yes/No and Abort/Retry/Ignore need a button.
class AnswerBox : public QMessageBox {
  public:
    AnswerBox(QWidget* owner, bool canEscape) : QMessageBox(owner), m_CanEscape(canEscape) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Accepting the event without acting on it swallows the key, so neither the base class nor
        // a parent widget sees it.
        if (event->key() == Qt::Key_Escape && !m_CanEscape) return event->accept();
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // Ignoring a close event keeps the window open.
        if (!m_CanEscape) return event->ignore();
        QMessageBox::closeEvent(event);
    }

  private:
    bool m_CanEscape;
};

}  // namespace

int RunMessageBox(const MessageBoxRequest& request, QWidget* owner) {
    std::vector<int> ids = MessageBoxButtons(request.type);
    bool hasCancel = std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end();
    // Yes/No/Cancel can be dismissed through its Cancel and a lone OK through itself, while Yes/No
    // gives false.
    bool canEscape = hasCancel || ids == std::vector<int>{IDOK};
    AnswerBox box(owner, canEscape);
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    // Without this Qt guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setIcon(BoxIcon(request.type));
    // Modal to the dialog below it only: a modeless window (the debug log)
    // stays usable, as a box without an owner leaves it in Windows.
    box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::NonModal);
    if (request.type & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (int id : ids) {
        QAbstractButton* button = box.addButton(BoxButton(id));
        // Remembers which id each button stands for; the box owns the buttons, so the pointers
        // hold as long as it does.
        buttons.emplace_back(button, id);
        if (id == IDCANCEL || ids.size() == 1) box.setEscapeButton(button);
    }
    // Enter presses the first button. The cast holds because adding a standard button creates a
    // QPushButton.
    if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front().first));
    box.exec();
    for (const auto& [button, id] : buttons) {
        if (box.clickedButton() == button) return id;
    }
    // Reached when no listed button was clicked: the answer is Cancel if there is one, OK for a
    // lone OK, and 0 for a box that demands a choice.
    return canEscape ? (hasCancel ? IDCANCEL : IDOK) : 0;
}

}  // namespace dlg::qt
