/*
 * Derives a button's behaviour from its control kind and style bits, and keeps its check state,
 * announcing only real changes.
 */
#include "platform/dialog/button.h"

namespace dlg {

void Button::SetCheck(int state) {
    if (m_Check == state) return;
    m_Check = state;
    Changed(Change::kCheck);
}

bool Button::IsPushButton() const {
    return Kind() == ControlKind::kPushButton || Kind() == ControlKind::kDefPushButton;
}

// A plain push button also counts once its style says so. The type bits hold one number, not
// separate flags, hence the mask and the whole comparison.
bool Button::IsDefault() const {
    return Kind() == ControlKind::kDefPushButton ||
           (IsPushButton() && (GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
}

bool Button::IsCheckBox() const {
    return Kind() == ControlKind::kCheckBox;
}
bool Button::IsRadioButton() const {
    return Kind() == ControlKind::kRadioButton;
}

bool Button::IsAuto() const {
    uint32_t type = GetStyle() & BS_TYPEMASK;
    if (IsCheckBox()) return type == BS_AUTOCHECKBOX;
    if (IsRadioButton()) return type == BS_AUTORADIOBUTTON;
    return false;
}

bool Button::TakesFocus() const {
    return true;
}

}  // namespace dlg
