// A dialog made from a template: its controls, its handler table, its modal
// or modeless run. Program dialogs derive from it, like the original's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialog/control.h"
#include "platform/dialog/dialog_constants.h"
#include "platform/dialog/dialog_template.h"
#include "platform/dialog/notification.h"
#include "platform/dialog/observer.h"
#include "platform/dialog/system_menu.h"

namespace dlg {

class DataExchange;

class Dialog {
  public:
    // The template is looked up (dlg::FindTemplate) when the window is made.
    explicit Dialog(int templateId);
    explicit Dialog(DialogTemplate tmpl);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Makes the window, runs OnInitDialog and the backend's modal loop, then
    // DestroyWindow. Returns the EndDialog result, or -1 when the dialog could
    // not be made (no template, already a window).
    int DoModal();
    // Makes a modeless window, shown when the template has WS_VISIBLE.
    bool Create();
    // Destroys the window (modal dialogs too, at the end of DoModal); then
    // PostNcDestroy. Returns false when there is no window.
    virtual bool DestroyWindow();
    // Ends the modal loop with result; a modeless dialog is hidden.
    void EndDialog(int result);

    bool IsWindow() const { return m_Created; }
    bool IsModal() const { return m_Modal; }
    bool IsEnded() const { return m_Ended; }
    int Result() const { return m_Result; }
    int TemplateId() const { return m_TemplateId; }
    // The template in use (an empty one before the window is made from an id).
    const DialogTemplate& Template() const { return m_Template; }

    // Framework hooks, as in the original framework.
    // Default: UpdateData(false). True: the framework puts the focus on the
    // first tab-stop control; false: the focus is left alone.
    virtual bool OnInitDialog();
    // Default: UpdateData(true), and EndDialog(IDOK) when that succeeded.
    virtual void OnOK();
    // Default: EndDialog(IDCANCEL).
    virtual void OnCancel();
    // A system-menu command (also the close box: SC_CLOSE). Default: SC_CLOSE
    // sends IDCANCEL unless the IDCANCEL button is disabled; others nothing.
    virtual void OnSysCommand(int id, intptr_t param);
    // Keys pressed in a list box that wants keyboard input. Return -2 when
    // handled, -1 for the list's default action, >= 0 for the default action
    // on that item. Default: -1.
    virtual int VKeyToItem(int listId, int key, int caretIndex);
    virtual void DoDataExchange(DataExchange& dx);
    // Called after the window is destroyed; a heap-made modeless dialog may
    // delete itself here.
    virtual void PostNcDestroy() {}
    // Runs DoDataExchange: true takes values from the controls (validating),
    // false puts them in. Returns false when a field failed.
    bool UpdateData(bool saveAndValidate = true);

    // Handler table, filled in the derived class's constructor:
    //   OnCommand(IDC_APPLY, BN_CLICKED, &ConfigDialog::OnApply);
    //   OnNotify(1067, NM_CLICK, &SelectLun::OnClickList);
    // A handler for (IDOK, BN_CLICKED) or (IDCANCEL, BN_CLICKED) replaces
    // OnOK / OnCancel. A later registration for the same pair replaces it.
    void OnCommand(int id, int code, std::function<void()> handler);
    void OnNotify(int id, int code, std::function<void(const Notification&)> handler);
    template <class D>
    void OnCommand(int id, int code, void (D::*handler)()) {
        D* self = static_cast<D*>(this);
        OnCommand(id, code, std::function<void()>([self, handler] { (self->*handler)(); }));
    }
    template <class D>
    void OnNotify(int id, int code, void (D::*handler)(const Notification&)) {
        D* self = static_cast<D*>(this);
        OnNotify(id, code,
                 std::function<void(const Notification&)>(
                     [self, handler](const Notification& n) { (self->*handler)(n); }));
    }

    // Controls, by id; null when there is none (or it is of another class).
    Control* GetDlgItem(int id) const;
    template <class T>
    T* Item(int id) const {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    const std::vector<std::unique_ptr<Control>>& Controls() const { return m_Controls; }
    void SetDlgItemText(int id, std::string_view text);
    std::string GetDlgItemText(int id) const;
    void CheckDlgButton(int id, int state);
    int IsDlgButtonChecked(int id) const;
    bool IsChecked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
    // Checks check and clears the other buttons of first..last.
    void CheckRadioButton(int first, int last, int check);

    // The window itself.
    void SetWindowText(std::string_view caption);
    std::string GetWindowText() const { return m_Caption; }
    bool ShowWindow(int command);
    bool IsWindowVisible() const { return m_Shown; }
    // Has the backend draw the window at once (a view may otherwise wait for
    // its loop, which long work on this thread keeps from running).
    void UpdateWindow();
    void SetIcon(int iconId, bool big);
    int GetIcon(bool big) const { return big ? m_BigIcon : m_SmallIcon; }
    // Null when the dialog has no system menu (no WS_SYSMENU) or no window.
    SystemMenu* GetSystemMenu(bool revert = false);

    // Focus. Moving it sends the kill-focus notification of the old control,
    // then the set-focus notification of the new one, as Windows does.
    int GetFocusId() const { return m_Focus ? m_Focus->GetDlgCtrlID() : 0; }
    Control* GetFocus() const { return m_Focus; }
    bool GotoDlgCtrl(int id);
    bool SetFocusTo(Control* control);
    // The default push button's id, or IDOK when there is none.
    int GetDefID() const;

    // Messages. PostCommand waits until the current handler has returned to
    // the message loop; SendCommand and SendNotify dispatch at once.
    void PostCommand(int id, int code);
    void SendCommand(int id, int code);
    void SendNotify(const Notification& notification);
    int MessageBox(std::string_view text, std::string_view caption = {}, unsigned type = MB_OK);

    // Views.
    void AddObserver(DialogObserver* observer);
    void RemoveObserver(DialogObserver* observer);
    void ControlChanged(Control& control, Change what, int index);

    // Runs f as a handler: an exception is caught here and reported to the
    // backend, never passed on. Returns false when f threw.
    bool Guard(std::string_view what, const std::function<void()>& f);

  private:
    bool MakeWindow(bool modal);
    void DialogChanged(Change what);
    void FocusNotify(Control* control, bool gained);
    void DefaultFocus();

    int m_TemplateId = 0;
    DialogTemplate m_Template;
    bool m_OwnTemplate = false;
    std::vector<std::unique_ptr<Control>> m_Controls;
    std::map<std::pair<int, int>, std::function<void(const Notification&)>> m_Handlers;
    std::vector<DialogObserver*> m_Observers;
    std::unique_ptr<SystemMenu> m_SystemMenu;
    std::string m_Caption;
    bool m_Created = false;
    bool m_Modal = false;
    bool m_Ended = false;
    bool m_Shown = false;
    int m_Result = 0;
    Control* m_Focus = nullptr;
    int m_BigIcon = 0;
    int m_SmallIcon = 0;
};

}  // namespace dlg
