/*
 * Keeps the state of a dialog control and reports changes to the owning dialog, which hands them
 * to its observers. The base setters store the new value first and report only a real difference,
 * so an observer reading the control already sees the new state. Without an owner the state still
 * changes but nobody is told.
 */
#include "platform/dialog/control.h"

#include <cstdlib>
#include <string>

#include "platform/dialog/dialog.h"

namespace dlg {

Control::Control(Dialog* owner, const ControlTemplate& tmpl)
    : m_Owner(owner),
      m_Template(tmpl),
      m_Text(tmpl.text),
      m_Shown((tmpl.style & WS_VISIBLE) != 0),
      m_Enabled((tmpl.style & WS_DISABLED) == 0) {}

void Control::SetWindowText(std::string_view text) {
    if (m_Text == text) return;
    m_Text = text;
    Changed(Change::kText);
}

bool Control::ShowWindow(int command) {
    bool was = m_Shown;
    m_Shown = command != SW_HIDE;
    if (was != m_Shown) Changed(Change::kShown);
    return was;
}

bool Control::EnableWindow(bool enable) {
    bool wasDisabled = !m_Enabled;
    m_Enabled = enable;
    // Equal flags mean a real flip: was disabled and is now enabled, or was enabled and is now
    // disabled.
    if (wasDisabled == enable) Changed(Change::kEnabled);
    return wasDisabled;
}

bool Control::SetFocus() {
    return m_Owner != nullptr && m_Owner->SetFocusTo(this);
}

void Control::Changed(Change what, int index) {
    if (m_Owner != nullptr) m_Owner->ControlChanged(*this, what, index);
}

void Control::Notify(int code) {
    if (m_Owner != nullptr) m_Owner->SendNotify({.id = GetDlgCtrlID(), .code = code});
}

void Control::SetTextSilently(std::string_view text) {
    m_Text = text;
}

void Label::SetIcon(int iconId) {
    // Stored silently so that observers get one kIcon change and not a kText change as well.
    SetTextSilently(std::to_string(iconId));
    Changed(Change::kIcon);
}

int Label::GetIcon() const {
    return std::atoi(GetWindowText().c_str());
}

}  // namespace dlg
