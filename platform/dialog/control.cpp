#include "platform/dialog/control.h"

#include <cstdlib>
#include <string>

#include "platform/dialog/dialog.h"

namespace dlg {

Control::Control(Dialog* owner, const ControlTemplate& tmpl)
    : owner_(owner),
      tmpl_(tmpl),
      text_(tmpl.text),
      shown_((tmpl.style & WS_VISIBLE) != 0),
      enabled_((tmpl.style & WS_DISABLED) == 0) {}

void Control::SetWindowText(std::string_view text) {
    if (text_ == text) return;
    text_ = text;
    Changed(Change::kText);
}

bool Control::ShowWindow(int command) {
    bool was = shown_;
    shown_ = command != SW_HIDE;
    if (was != shown_) Changed(Change::kShown);
    return was;
}

bool Control::EnableWindow(bool enable) {
    bool wasDisabled = !enabled_;
    enabled_ = enable;
    if (wasDisabled == enable) Changed(Change::kEnabled);
    return wasDisabled;
}

bool Control::SetFocus() {
    return owner_ != nullptr && owner_->SetFocusTo(this);
}

void Control::Changed(Change what, int index) {
    if (owner_ != nullptr) owner_->ControlChanged(*this, what, index);
}

void Control::Notify(int code) {
    if (owner_ != nullptr) owner_->SendNotify({.id = GetDlgCtrlID(), .code = code});
}

void Control::SetTextSilently(std::string_view text) {
    text_ = text;
}

void Label::SetIcon(int iconId) {
    SetTextSilently(std::to_string(iconId));
    Changed(Change::kIcon);
}

int Label::GetIcon() const {
    return std::atoi(GetWindowText().c_str());
}

}  // namespace dlg
