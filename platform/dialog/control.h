// The model of one control of a dialog: made from its template, changed by
// code with Win32-like operations and by the user through dlg::User.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dialog/dialog_template.h"
#include "platform/dialog/observer.h"

namespace dlg {

class Dialog;

class Control {
  public:
    // owner may be null: a control outside any window (its changes go nowhere).
    Control(Dialog* owner, const ControlTemplate& tmpl);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int GetDlgCtrlID() const { return m_Template.id; }
    ControlKind Kind() const { return m_Template.kind; }
    uint32_t GetStyle() const { return m_Template.style; }
    const ControlTemplate& Template() const { return m_Template; }
    Dialog* Owner() const { return m_Owner; }

    // Window text. Setting an edit's text raises EN_CHANGE (see Edit); for a
    // drop-down-list combo box the text is that of the selected item.
    virtual void SetWindowText(std::string_view text);
    virtual std::string GetWindowText() const { return m_Text; }
    int GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }

    // SW_HIDE hides, any other command shows. Returns whether it was shown.
    bool ShowWindow(int command);
    // Returns whether the control was disabled before, like EnableWindow.
    bool EnableWindow(bool enable = true);
    bool IsWindowVisible() const { return m_Shown; }
    bool IsWindowEnabled() const { return m_Enabled; }

    // Whether a click or Tab can give this control the focus.
    virtual bool TakesFocus() const { return false; }
    // Moves the focus here (focus notifications as Windows sends them).
    bool SetFocus();

  protected:
    void Changed(Change what, int index = -1);
    // Sends a notification to the owner's handlers at once.
    void Notify(int code);
    void SetTextSilently(std::string_view text);

  private:
    Dialog* m_Owner;
    ControlTemplate m_Template;
    std::string m_Text;
    bool m_Shown;
    bool m_Enabled;
};

// Labels, group boxes and icons: text only (an icon's text names its resource).
class Label : public Control {
  public:
    using Control::Control;
    // Icon controls: the icon resource shown.
    void SetIcon(int iconId);
    int GetIcon() const;
};

}  // namespace dlg
