/*
 * Runs a dialog's life: MakeWindow builds the controls from the template, OnInitDialog fills them,
 * the backend shows the window, and DestroyWindow tears it down. Input arrives as notifications
 * through SendNotify, which looks in the handler table and then falls back to OnOK and OnCancel;
 * PostCommand queues a command for later. State changes go out to the observers. Handlers,
 * OnInitDialog, the data exchange and PostNcDestroy run inside a catch, so their exceptions are
 * reported to the backend and go no further. After DestroyWindow the same object can be made into
 * a window again.
 */
#include "platform/dialog/dialog.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/dialog/backend.h"
#include "platform/dialog/button.h"
#include "platform/dialog/combo_box.h"
#include "platform/dialog/control_labels.h"
#include "platform/dialog/data_exchange.h"
#include "platform/dialog/edit.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/list_view.h"
#include "platform/dialog/message_box.h"
#include "platform/dialog/message_loop.h"
#include "platform/dialog/templates.h"

namespace dlg {

namespace {
std::unique_ptr<Control> MakeControl(Dialog* owner, const ControlTemplate& tmpl) {
    switch (tmpl.kind) {
        case ControlKind::kPushButton:
        case ControlKind::kDefPushButton:
        case ControlKind::kCheckBox:
        case ControlKind::kRadioButton:
            return std::make_unique<Button>(owner, tmpl);
        case ControlKind::kEdit:
            return std::make_unique<Edit>(owner, tmpl);
        case ControlKind::kListBox:
            return std::make_unique<ListBox>(owner, tmpl);
        case ControlKind::kComboBox:
            return std::make_unique<ComboBox>(owner, tmpl);
        case ControlKind::kListView:
            return std::make_unique<ListView>(owner, tmpl);
        case ControlKind::kGroupBox:
        case ControlKind::kLabel:
        case ControlKind::kIcon:
            break;
    }
    return std::make_unique<Label>(owner, tmpl);
}

int FocusCode(const Control& control, bool gained) {
    switch (control.Kind()) {
        case ControlKind::kEdit:
            return gained ? EN_SETFOCUS : EN_KILLFOCUS;
        case ControlKind::kListBox:
            return gained ? LBN_SETFOCUS : LBN_KILLFOCUS;
        case ControlKind::kComboBox:
            return gained ? CBN_SETFOCUS : CBN_KILLFOCUS;
        case ControlKind::kListView:
            return gained ? NM_SETFOCUS : NM_KILLFOCUS;
        default:
            return 0;  // buttons tell the focus only with BS_NOTIFY
    }
}

// Must accept only kinds that have a case in FocusCode. Another kind would be sent with code 0,
// which in Win32 is also BN_CLICKED, and moving the focus would act as a click.
bool HasFocusNotification(const Control& control) {
    return IsValueControl(control.Kind());
}
}  // namespace

Dialog::Dialog(int templateId) : m_TemplateId(templateId) {}

Dialog::Dialog(DialogTemplate tmpl)
    : m_TemplateId(tmpl.id), m_Template(std::move(tmpl)), m_OwnTemplate(true) {}

Dialog::~Dialog() {
    if (!m_Created) return;
    // Too late for the derived class: tear down what the base holds.
    if (!m_Modal) CurrentBackend().DestroyModeless(*this);
    DropPostedFor(*this);
    DialogChanged(Change::kDestroyed);
}

bool Dialog::MakeWindow(bool modal) {
    if (m_Created) {
        CurrentBackend().ReportFailure("dialog " + std::to_string(m_TemplateId) +
                                       " is already a window");
        return false;
    }
    // A template looked up by id is copied afresh for each window; one passed to the constructor
    // is reused as it is.
    if (!m_OwnTemplate) {
        const DialogTemplate* found = FindTemplate(m_TemplateId);
        if (found == nullptr) {
            CurrentBackend().ReportFailure("no dialog template " + std::to_string(m_TemplateId));
            return false;
        }
        m_Template = *found;
    }
    m_Controls.clear();
    for (const ControlTemplate& control : m_Template.controls)
        m_Controls.push_back(MakeControl(this, control));
    m_SystemMenu = (m_Template.style & WS_SYSMENU) ? std::make_unique<SystemMenu>() : nullptr;
    m_Caption = m_Template.caption;
    m_Created = true;
    m_Modal = modal;
    // Leftovers of an earlier run are reset, so a second DoModal does not count as ended from the
    // start.
    m_Ended = false;
    m_Shown = false;
    m_Result = 0;
    m_Focus = nullptr;
    return true;
}

int Dialog::DoModal() {
    if (!MakeWindow(true)) return -1;
    {
        ModalScope loop(*this);
        bool defaultFocus = true;
        {
            HandlerScope handler;
            // If OnInitDialog throws, defaultFocus stays true and the dialog still opens.
            Guard("OnInitDialog", [&] { defaultFocus = OnInitDialog(); });
        }
        if (!m_Ended && defaultFocus) DefaultFocus();
        // Commands posted during OnInitDialog get their turn before the window is shown. When one
        // of them, or OnInitDialog itself, ends the dialog, the backend's modal loop is not
        // entered.
        PumpPostedMessages();
        if (!m_Ended) {
            m_Shown = true;
            DialogChanged(Change::kShown);
            CurrentBackend().RunModal(*this);
        }
        if (!m_Ended) {
            CurrentBackend().ReportFailure("the modal loop of dialog " +
                                           std::to_string(m_TemplateId) +
                                           " returned before the dialog ended");
            EndDialog(-1);
        }
    }
    // Copied first, because PostNcDestroy at the end of DestroyWindow may delete the object.
    int result = m_Result;
    DestroyWindow();
    return result;
}

bool Dialog::Create() {
    if (!MakeWindow(false)) return false;
    bool defaultFocus = true;
    {
        HandlerScope handler;
        Guard("OnInitDialog", [&] { defaultFocus = OnInitDialog(); });
    }
    if (defaultFocus) DefaultFocus();
    m_Shown = (m_Template.style & WS_VISIBLE) != 0;
    CurrentBackend().ShowModeless(*this);
    // A command run here may destroy and delete the dialog, so no member is used after it.
    PumpPostedMessages();
    return true;
}

bool Dialog::DestroyWindow() {
    if (!m_Created) return false;
    if (!m_Modal) CurrentBackend().DestroyModeless(*this);
    DropPostedFor(*this);
    m_Shown = false;
    // Observers are told while the list and the controls still exist. The list is emptied
    // afterwards, so a view must register again for the next window.
    DialogChanged(Change::kDestroyed);
    m_Observers.clear();
    m_Focus = nullptr;
    m_Controls.clear();
    m_SystemMenu.reset();
    // Must be false before PostNcDestroy: when that deletes a modeless dialog, the destructor then
    // returns at once instead of calling the backend a second time.
    m_Created = false;
    // May delete this: nothing of the object is used afterwards.
    try {
        PostNcDestroy();
    } catch (...) {
        CurrentBackend().ReportFailure("exception in PostNcDestroy");
    }
    return true;
}

// Only marks the end. A modal window is destroyed later by DoModal; a modeless one stays created,
// but hidden, until DestroyWindow is called.
void Dialog::EndDialog(int result) {
    if (!m_Created) return;
    m_Result = result;
    m_Ended = true;
    if (!m_Modal) m_Shown = false;
    DialogChanged(Change::kEnded);
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    // A failed field or an exception in the exchange leaves the dialog open.
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void Dialog::OnSysCommand(int id, intptr_t /*param*/) {
    // Windows uses the low four bits of a system command itself, so 0xF063 still counts as
    // SC_CLOSE (0xF060).
    if ((id & 0xFFF0) != SC_CLOSE) return;
    // The close command is the cancel button, unless that is disabled.
    Control* cancel = GetDlgItem(IDCANCEL);
    if (cancel != nullptr && !cancel->IsWindowEnabled()) {
        MessageBeep(0);
        return;
    }
    // Posted and not sent, so the cancel handler runs only after the current handler has returned.
    PostCommand(IDCANCEL, BN_CLICKED);
}

int Dialog::VKeyToItem(int /*listId*/, int /*key*/, int /*caretIndex*/) {
    return -1;
}

void Dialog::DoDataExchange(DataExchange& /*dx*/) {}

bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    bool ran = Guard("DoDataExchange", [&] { DoDataExchange(dx); });
    return ran && !dx.Failed();
}

void Dialog::OnCommand(int id, int code, std::function<void()> handler) {
    // Both kinds of handler share one table; this wrapper drops the notification argument.
    m_Handlers[{id, code}] = [handler = std::move(handler)](const Notification&) { handler(); };
}

void Dialog::OnNotify(int id, int code, std::function<void(const Notification&)> handler) {
    m_Handlers[{id, code}] = std::move(handler);
}

Control* Dialog::GetDlgItem(int id) const {
    // With duplicate ids the first in template order is found; the others are reachable only
    // through Controls().
    for (const auto& control : m_Controls) {
        if (control->GetDlgCtrlID() == id) return control.get();
    }
    return nullptr;
}

void Dialog::SetDlgItemText(int id, std::string_view text) {
    if (Control* control = GetDlgItem(id)) control->SetWindowText(text);
}

std::string Dialog::GetDlgItemText(int id) const {
    Control* control = GetDlgItem(id);
    return control != nullptr ? control->GetWindowText() : std::string();
}

void Dialog::CheckDlgButton(int id, int state) {
    if (auto* button = Item<Button>(id)) button->SetCheck(state);
}

int Dialog::IsDlgButtonChecked(int id) const {
    auto* button = Item<Button>(id);
    return button != nullptr ? button->GetCheck() : BST_UNCHECKED;
}

void Dialog::CheckRadioButton(int first, int last, int check) {
    for (const auto& control : m_Controls) {
        int id = control->GetDlgCtrlID();
        auto* button = dynamic_cast<Button*>(control.get());
        // The range is by id, not by position; a check outside first..last clears every button in
        // the range.
        if (button != nullptr && id >= first && id <= last) {
            button->SetCheck(id == check ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void Dialog::SetWindowText(std::string_view caption) {
    if (m_Caption == caption) return;
    m_Caption = caption;
    DialogChanged(Change::kCaption);
}

bool Dialog::ShowWindow(int command) {
    bool was = m_Shown;
    if (!m_Created) return was;
    m_Shown = command != SW_HIDE;
    // Showing a modeless dialog again takes back an EndDialog, which had hidden it.
    if (m_Shown && !m_Modal) m_Ended = false;
    if (was != m_Shown) DialogChanged(Change::kShown);
    return was;
}

void Dialog::SetIcon(int iconId, bool big) {
    (big ? m_BigIcon : m_SmallIcon) = iconId;
    DialogChanged(Change::kWindowIcon);
}

SystemMenu* Dialog::GetSystemMenu(bool revert) {
    if (!m_SystemMenu) return nullptr;
    // The menu is reset in place, so pointers handed out earlier stay valid. Null is returned, as
    // the Win32 call does when reverting.
    if (revert) {
        *m_SystemMenu = SystemMenu();
        DialogChanged(Change::kSystemMenu);
        return nullptr;
    }
    return m_SystemMenu.get();
}

bool Dialog::GotoDlgCtrl(int id) {
    Control* control = GetDlgItem(id);
    return control != nullptr && SetFocusTo(control);
}

bool Dialog::SetFocusTo(Control* control) {
    if (!m_Created) return false;
    // A repeated request succeeds without notifications. Null is allowed and clears the focus.
    if (control == m_Focus) return true;
    if (control != nullptr && !control->TakesFocus()) return false;
    Control* old = m_Focus;
    m_Focus = control;
    DialogChanged(Change::kFocus);
    if (old != nullptr) FocusNotify(old, false);
    // m_Focus is already the new control when the old one's handler runs. If that handler moves
    // the focus again, the inner call has sent its own notifications and this one would be out of
    // date.
    if (control != nullptr && m_Focus == control) FocusNotify(control, true);
    return true;
}

void Dialog::FocusNotify(Control* control, bool gained) {
    if (!HasFocusNotification(*control)) return;
    SendNotify({.id = control->GetDlgCtrlID(), .code = FocusCode(*control, gained)});
}

// If no control qualifies, the focus stays as it is.
void Dialog::DefaultFocus() {
    for (const auto& control : m_Controls) {
        if ((control->GetStyle() & WS_TABSTOP) && control->TakesFocus() &&
            control->IsWindowVisible() && control->IsWindowEnabled()) {
            SetFocusTo(control.get());
            return;
        }
    }
}

int Dialog::GetDefID() const {
    for (const auto& control : m_Controls) {
        auto* button = dynamic_cast<Button*>(control.get());
        if (button != nullptr && button->IsDefault()) return button->GetDlgCtrlID();
    }
    return IDOK;
}

void Dialog::PostCommand(int id, int code) {
    PostCommandTo(*this, id, code);
}

void Dialog::SendCommand(int id, int code) {
    SendNotify({.id = id, .code = code});
}

void Dialog::SendNotify(const Notification& notification) {
    if (!m_Created) return;
    HandlerScope scope;
    std::string what = "handler of control " + std::to_string(notification.id) + " code " +
                       std::to_string(notification.code);
    // The fallback below depends only on id and code, so an IDCANCEL click reaches OnCancel even
    // in a dialog without such a button. Other notifications without a table entry are dropped.
    auto it = m_Handlers.find({notification.id, notification.code});
    if (it != m_Handlers.end()) {
        auto handler = it->second;  // the table may change while it runs
        Guard(what, [&] { handler(notification); });
    } else if (notification.code == BN_CLICKED && notification.id == IDOK) {
        Guard("OnOK", [&] { OnOK(); });
    } else if (notification.code == BN_CLICKED && notification.id == IDCANCEL) {
        Guard("OnCancel", [&] { OnCancel(); });
    }
}

void Dialog::UpdateWindow() {
    if (m_Created && m_Shown) CurrentBackend().UpdateWindow(*this);
}

int Dialog::MessageBox(std::string_view text, std::string_view caption, unsigned type) {
    // The dlg:: prefix is needed, since a plain MessageBox would find this member function.
    return dlg::MessageBox(text, caption.empty() ? std::string_view(AppTitle()) : caption, type);
}

void Dialog::AddObserver(DialogObserver* observer) {
    // An observer listed twice would be called twice for each change.
    if (std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end()) {
        m_Observers.push_back(observer);
    }
}

void Dialog::RemoveObserver(DialogObserver* observer) {
    m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer),
                      m_Observers.end());
}

void Dialog::ControlChanged(Control& control, Change what, int index) {
    // Iterates over a copy, because an observer may add or remove observers during the call, which
    // would invalidate the iterators. Such a change counts from the next round.
    auto observers = m_Observers;
    for (DialogObserver* observer : observers) observer->OnControlChanged(control, what, index);
}

void Dialog::DialogChanged(Change what) {
    auto observers = m_Observers;
    for (DialogObserver* observer : observers) observer->OnDialogChanged(*this, what);
}

bool Dialog::Guard(std::string_view what, const std::function<void()>& f) {
    std::string problem;
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        problem = e.what();
    } catch (...) {
        problem = "unknown exception";
    }
    CurrentBackend().ReportFailure("dialog " + std::to_string(m_TemplateId) + ": " +
                                   std::string(what) + " threw: " + problem);
    return false;
}

}  // namespace dlg
