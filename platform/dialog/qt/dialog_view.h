// The real window of one dialog: a QDialog with a widget per control, kept
// equal to the model (it observes the dlg::Dialog), and the user's input
// turned into dlg::User actions, the same ones the tests perform.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/qt/control_binding.h"
#include "platform/dialog/qt/dialog_font.h"

class QWidget;

namespace dlg::qt {

class DialogWindow;

// Icon resources by id.
using IconSource = std::function<QIcon(int iconId)>;

class DialogView : public QObject, public DialogObserver {
  public:
    // parent: the window this one is modal to, or null.
    DialogView(Dialog& dialog, QWidget* parent, IconSource icons);
    ~DialogView() override;

    Dialog& Model() const { return m_Dialog; }
    QWidget* Window() const;
    // The widget of control id; null when there is none.
    QWidget* WidgetFor(int id) const;
    const DialogFont& Font() const { return m_Font; }
    QIcon Icon(int iconId) const { return m_Icons ? m_Icons(iconId) : QIcon(); }
    // Whether the model's window is gone (the view shows nothing any more).
    bool Detached() const { return m_Detached; }

    // Called when the model ends the dialog (a modal loop stops).
    void OnEnded(std::function<void()> ended) { m_Ended = std::move(ended); }
    // The window that owns a modeless one: it is shown over the owner and
    // kept above it, without being the owner's child.
    void SetOwner(QWidget* owner) { m_Owner = owner; }
    // Shows the window when the model says it is shown.
    void SyncShown();

    // Runs one user action on the model, then makes every widget equal the
    // model again: whatever the model refused is undone on the screen.
    void Act(const std::function<bool(Dialog&)>& action);
    // The system menu at a global position (right click, Alt+Space).
    void ShowSystemMenu(const QPoint& globalPos);

    void OnControlChanged(Control& control, Change what, int index) override;
    void OnDialogChanged(Dialog& dialog, Change what) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();
    // Each label learns the free space below it, down to the next control.
    void GiveLabelsRoom();
    // Edits, lists and drop-downs take the name of the label beside them.
    void NameValueControls();
    // A window without a parent, shown the first time: a modeless one with
    // an owner centred over the owner; a modal one centred on the screen, a
    // modeless one at its template's position from the screen's corner, as
    // Windows places them, either moved off the dialog windows already
    // shown, where the screen has room.
    void PlaceOnScreen();
    void SyncWindowIcon();
    void SyncFocus();
    void SyncAll();
    void Detach();
    ControlBinding* BindingOf(const Control* control) const;

    Dialog& m_Dialog;
    IconSource m_Icons;
    DialogFont m_Font;
    QPointer<DialogWindow> m_Window;
    QPointer<QWidget> m_Owner;
    std::vector<std::unique_ptr<ControlBinding>> m_Bindings;
    std::map<const Control*, ControlBinding*> m_ByControl;
    std::map<const QObject*, ControlBinding*> m_ByWidget;
    std::function<void()> m_Ended;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    int m_Syncing = 0;  // > 0 while the view changes widgets itself
    int m_Acting = 0;   // > 0 while a user action runs
    bool m_Detached = false;
    bool m_Placed = false;
};

// The view of a dialog that has a window now; null when it has none.
DialogView* FindView(const Dialog& dialog);

}  // namespace dlg::qt
