/*
 * Carries model changes to a control's widget and user actions back to the model. Sync and Update
 * block the widget's signals and then call the virtual SyncState or Apply; Act goes the other way,
 * through the view. MakeBinding picks the maker for a control's kind.
 */
#include "platform/dialog/qt/control_binding.h"

#include <QSignalBlocker>

#include "platform/dialog/qt/dialog_view.h"

namespace dlg::qt {

void ControlBinding::Sync() {
    // Setters can emit signals that would look like user input. The block covers this widget
    // alone, not its children or item model, and ends with the function.
    QSignalBlocker blocker(Widget());
    Widget()->setVisible(m_Control.IsWindowVisible());
    Widget()->setEnabled(m_Control.IsWindowEnabled());
    SyncState();
}

void ControlBinding::Update(Change what, int index) {
    // Blocking here, outside the virtual Apply, covers every override as well.
    QSignalBlocker blocker(Widget());
    Apply(what, index);
}

void ControlBinding::Apply(Change what, int /*index*/) {
    switch (what) {
        case Change::kShown:
            Widget()->setVisible(m_Control.IsWindowVisible());
            break;
        case Change::kEnabled:
            Widget()->setEnabled(m_Control.IsWindowEnabled());
            break;
        default:
            SyncState();
            break;
    }
}

void ControlBinding::Unbind() {
    // The null signal and slot match anything, so all connections from the widget to this receiver
    // go at once.
    QObject::disconnect(Widget(), nullptr, &m_Receiver, nullptr);
}

void ControlBinding::Act(const std::function<bool(Dialog&, int)>& action) {
    int id = Id();
    // The lambda captures locals by reference, so it is valid only while this call runs.
    m_View.Act([&](Dialog& dialog) { return action(dialog, id); });
}

std::unique_ptr<ControlBinding> MakeBinding(DialogView& view, Control& control, QWidget* parent) {
    switch (control.Kind()) {
        case ControlKind::kPushButton:
        case ControlKind::kDefPushButton:
        case ControlKind::kCheckBox:
        case ControlKind::kRadioButton:
            return MakeButtonBinding(view, control, parent);
        case ControlKind::kGroupBox:
            return MakeGroupBoxBinding(view, control, parent);
        case ControlKind::kLabel:
            return MakeLabelBinding(view, control, parent);
        case ControlKind::kIcon:
            return MakeIconBinding(view, control, parent);
        case ControlKind::kEdit:
            return MakeEditBinding(view, control, parent);
        case ControlKind::kListBox:
            return MakeListBoxBinding(view, control, parent);
        case ControlKind::kComboBox:
            return MakeComboBoxBinding(view, control, parent);
        case ControlKind::kListView:
            return MakeListViewBinding(view, control, parent);
    }
    // Reached only by a kind value outside the cases above; with no default, compiler warnings can
    // point out a new enumerator.
    return MakeLabelBinding(view, control, parent);
}

}  // namespace dlg::qt
