// Single-line edit: text with a limit on what the user types.
#pragma once

#include "platform/dialog/control.h"

namespace dlg {

class Edit : public Control {
  public:
    using Control::Control;

    // Sets the text (the limit does not apply to code) and raises EN_CHANGE,
    // as Windows does for WM_SETTEXT on an edit.
    void SetWindowText(std::string_view text) override;

    // Most characters the user can type; 0 restores the default.
    void LimitText(int chars = 0);
    void SetLimitText(int chars) { LimitText(chars); }
    int GetLimitText() const { return m_Limit; }

    bool TakesFocus() const override { return true; }

    static constexpr int kDefaultLimit = 30000;

  private:
    int m_Limit = kDefaultLimit;
};

}  // namespace dlg
