// Push buttons, default push buttons, check boxes and radio buttons.
#pragma once

#include "platform/dialog/control.h"
#include "platform/dialog/dialog_constants.h"

namespace dlg {

class Button : public Control {
  public:
    using Control::Control;

    // Check state, BST_UNCHECKED or BST_CHECKED; no notification.
    int GetCheck() const { return m_Check; }
    void SetCheck(int state);

    bool IsPushButton() const;
    bool IsDefault() const;  // BS_DEFPUSHBUTTON
    bool IsCheckBox() const;
    bool IsRadioButton() const;
    // Auto check boxes toggle and auto radio buttons check themselves on a click.
    bool IsAuto() const;

    bool TakesFocus() const override;

  private:
    int m_Check = BST_UNCHECKED;
};

}  // namespace dlg
