// One control's widget: made from the control's model, kept equal to it, and
// turning what the user does to the widget into dlg::User actions.
#pragma once

#include <QObject>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/dialog/control.h"
#include "platform/dialog/observer.h"

namespace dlg::qt {

class DialogView;

class ControlBinding {
  public:
    ControlBinding(DialogView& view, Control& control) : m_View(view), m_Control(control) {}
    virtual ~ControlBinding() = default;
    ControlBinding(const ControlBinding&) = delete;
    ControlBinding& operator=(const ControlBinding&) = delete;

    Control& Model() const { return m_Control; }
    int Id() const { return m_Control.GetDlgCtrlID(); }
    virtual QWidget* Widget() const = 0;

    // Puts the widget where the template says (pixels).
    virtual void Place(const QRect& rect) { Widget()->setGeometry(rect); }
    // Makes the widget equal the model: shown, enabled and the kind's own
    // state. Items are kept by the item changes. Raises no widget signal.
    void Sync();
    // One change of the model. Raises no widget signal.
    void Update(Change what, int index);
    // The control a label's mnemonic moves the focus to (labels only).
    virtual void SetBuddy(QWidget* /*buddy*/) {}
    // The free space below a label's place that a longer text may wrap
    // into (labels only).
    virtual void SetRoom(const QRect& /*room*/) {}
    // A control this label names for screen readers: its accessible name
    // follows the label's text (labels only).
    virtual void AddNamed(QWidget* /*named*/) {}
    // Cuts the widget off from the model for good: its window is going and
    // may outlive the binding for a moment.
    virtual void Unbind();

  protected:
    virtual void SyncState() = 0;
    // Default: shown and enabled, anything else through SyncState.
    virtual void Apply(Change what, int index);
    // A user action on this control through dlg::User; the view re-syncs
    // afterwards, so a refused action leaves the widget as the model says.
    void Act(const std::function<bool(Dialog&, int id)>& action);

    // The context of the widget's connections to this binding: Unbind cuts
    // these alone, not Qt's own (its accessibility cache hears of the
    // widget's end through them).
    QObject* Receiver() { return &m_Receiver; }

    DialogView& m_View;
    Control& m_Control;

  private:
    QObject m_Receiver;
};

std::unique_ptr<ControlBinding> MakeBinding(DialogView& view, Control& control, QWidget* parent);

// One maker per family of controls.
std::unique_ptr<ControlBinding> MakeButtonBinding(DialogView& view, Control& control,
                                                  QWidget* parent);
std::unique_ptr<ControlBinding> MakeGroupBoxBinding(DialogView& view, Control& control,
                                                    QWidget* parent);
std::unique_ptr<ControlBinding> MakeLabelBinding(DialogView& view, Control& control,
                                                 QWidget* parent);
std::unique_ptr<ControlBinding> MakeIconBinding(DialogView& view, Control& control,
                                                QWidget* parent);
std::unique_ptr<ControlBinding> MakeEditBinding(DialogView& view, Control& control,
                                                QWidget* parent);
std::unique_ptr<ControlBinding> MakeListBoxBinding(DialogView& view, Control& control,
                                                   QWidget* parent);
std::unique_ptr<ControlBinding> MakeComboBoxBinding(DialogView& view, Control& control,
                                                    QWidget* parent);
std::unique_ptr<ControlBinding> MakeListViewBinding(DialogView& view, Control& control,
                                                    QWidget* parent);

}  // namespace dlg::qt
