/*
 * Plays a person's input on a dialog: each action checks that the dialog and control can take it,
 * moves the focus, changes the control, tells the dialog's handlers and then lets posted commands
 * run. The public functions wrap this in Act and share the helpers above them, so a click, a key
 * and a selection raise their notifications by the same paths. Handlers run in the middle of an
 * action and may disable the control, end the dialog or destroy the window, which is why
 * conditions are tested again after them and ids are copied beforehand.
 */
#include "platform/dialog/user.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/dialog/button.h"
#include "platform/dialog/combo_box.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/edit.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/list_view.h"
#include "platform/dialog/message_box.h"
#include "platform/dialog/message_loop.h"

namespace dlg::User {

namespace {

// The dialog can take input: a shown window, not ended, not under a modal one.
bool Reachable(const Dialog& dialog) {
    return dialog.IsWindow() && dialog.IsWindowVisible() && !dialog.IsEnded() &&
           !IsBlockedByModal(dialog);
}

bool Usable(const Dialog& dialog, const Control* control) {
    return control != nullptr && Reachable(dialog) && control->IsWindowVisible() &&
           control->IsWindowEnabled();
}

// Null stands both for an id the dialog does not have and for a control that cannot be used now,
// so callers need one test.
Control* UsableItem(Dialog& dialog, int id) {
    Control* control = dialog.GetDlgItem(id);
    return Usable(dialog, control) ? control : nullptr;
}

// One input event taken by the message loop: posted commands run after it.
template <class F>
bool Act(F action) {
    // The result is fixed before the pump, so a posted command that ends the dialog does not turn
    // a done action into a refused one. The pump runs after a refused action too.
    bool done = action();
    PumpPostedMessages();
    return done;
}

// Focus moves to the control first; the handlers of that may have disabled it.
bool FocusFirst(Dialog& dialog, Control* control) {
    if (control->TakesFocus()) dialog.SetFocusTo(control);
    return Usable(dialog, control);
}

// The group runs from the nearest WS_GROUP control at or before the chosen one up to, but not
// including, the next WS_GROUP control. With WS_GROUP on controls 2 and 5 and control 3 chosen,
// first is 2 and end is 5, so 2, 3 and 4 are looked at. The order of Controls() therefore decides
// who belongs together, and chosen must be one of them.
void CheckRadio(Dialog& dialog, Button& chosen) {
    const auto& controls = dialog.Controls();
    size_t at = 0;
    while (controls[at].get() != &chosen) ++at;
    size_t first = at;
    while (first > 0 && !(controls[first]->GetStyle() & WS_GROUP)) --first;
    size_t end = at + 1;
    while (end < controls.size() && !(controls[end]->GetStyle() & WS_GROUP)) ++end;
    for (size_t i = first; i < end; ++i) {
        auto* button = dynamic_cast<Button*>(controls[i].get());
        // Other controls in the range, and radio buttons without the automatic style, keep their
        // state.
        if (button != nullptr && button->IsRadioButton() && button->IsAuto()) {
            button->SetCheck(button == &chosen ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

// A button pressed (click or Space) once it has the focus.
void Press(Dialog& dialog, Button& button) {
    // A button that is not automatic gets only the command; changing its check mark is left to the
    // handler.
    if (button.IsAuto()) {
        if (button.IsCheckBox()) {
            // Any state other than BST_CHECKED becomes checked.
            button.SetCheck(button.GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        } else {
            CheckRadio(dialog, button);
        }
    }
    // Sent last, so a handler that reads the check state sees the new one.
    dialog.SendCommand(button.GetDlgCtrlID(), BN_CLICKED);
}

// The user makes row the only selected row; each row whose state changes
// raises LVN_ITEMCHANGED. -1 clears the selection.
void PickRow(Dialog& dialog, ListView& view, int row) {
    int id = view.GetDlgCtrlID();
    // The old selection is cleared before the new row is selected. The count is read again on each
    // pass because a handler may add or remove rows.
    for (int i = 0; i < view.GetItemCount(); ++i) {
        uint32_t old = view.GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED);
        if (i == row || !(old & LVIS_SELECTED)) continue;
        // The mask holds only LVIS_SELECTED, so this call does not ask for a change of the row's
        // focus mark.
        view.SetItemState(i, 0, LVIS_SELECTED);
        dialog.SendNotify({.id = id,
                           .code = LVN_ITEMCHANGED,
                           .item = i,
                           .oldState = old,
                           .newState = view.GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED)});
        if (!dialog.IsWindow()) return;  // a handler destroyed the window
    }
    // Stops here for -1, and also when the handlers above have removed so many rows that this one
    // is gone.
    if (row < 0 || row >= view.GetItemCount()) return;
    uint32_t old = view.GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    view.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    uint32_t now = view.GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    // A row that was already selected and focused raises no notification.
    if (now != old) {
        dialog.SendNotify(
            {.id = id, .code = LVN_ITEMCHANGED, .item = row, .oldState = old, .newState = now});
    }
}

bool SelectIn(Dialog& dialog, Control* control, int index) {
    int id = control->GetDlgCtrlID();
    if (auto* list = dynamic_cast<ListBox*>(control)) {
        // The index is tested before the focus moves, so a bad index leaves the focus where it
        // was.
        if (index < 0 || index >= list->GetCount() || !FocusFirst(dialog, control)) return false;
        // The row already selected: the selection does not change, nothing is told.
        if (list->GetCurSel() == index) return true;
        list->SetCurSel(index);
        if (list->Notifies()) dialog.SendCommand(id, LBN_SELCHANGE);
        return true;
    }
    if (auto* combo = dynamic_cast<ComboBox*>(control)) {
        if (index < 0 || index >= combo->GetCount() || !FocusFirst(dialog, control)) return false;
        // Unlike a list box, a combo box reports the choice even when the index was already
        // selected.
        combo->SetCurSel(index);
        dialog.SendCommand(id, CBN_SELCHANGE);
        return true;
    }
    if (auto* view = dynamic_cast<ListView*>(control)) {
        if (index < 0 || index >= view->GetItemCount() || !FocusFirst(dialog, control))
            return false;
        PickRow(dialog, *view, index);
        dialog.SendNotify({.id = id, .code = NM_CLICK, .item = index});
        return true;
    }
    return false;
}

// A list that wants the keyboard asks the dialog first. An answer of -2 ends the key there, -1
// goes on with the default action from the present caret, and 0 or more replaces the caret: with
// the caret at 2 and an answer of 5, DefaultKeyAction starts from 5.
void ListKey(Dialog& dialog, ListBox& list, int key) {
    int id = list.GetDlgCtrlID();
    int caret = list.GetCaretIndex();
    if (list.WantsKeyboard()) {
        // Stays -1, the default action, if the guarded call assigns no answer.
        int answer = -1;
        {
            // The inner block ends this scope before the default action and its LBN_SELCHANGE.
            HandlerScope scope;
            dialog.Guard("VKeyToItem", [&] { answer = dialog.VKeyToItem(id, key, caret); });
        }
        if (answer == -2 || !dialog.IsWindow()) return;
        if (answer >= 0) caret = answer;
    }
    if (list.DefaultKeyAction(key, caret) && list.Notifies()) dialog.SendCommand(id, LBN_SELCHANGE);
}

void ComboKey(Dialog& dialog, ComboBox& combo, int key) {
    int n = combo.GetCount(), sel = combo.GetCurSel(), target = -1;
    if (n == 0) return;
    // With nothing selected, Up and Down both pick the first entry. Otherwise they stop at the
    // ends: with 3 entries and entry 2 selected, Down gives min(2, 3) = 2, which equals sel, so
    // nothing is sent.
    if (key == VK_UP) target = sel < 0 ? 0 : std::max(0, sel - 1);
    if (key == VK_DOWN) target = sel < 0 ? 0 : std::min(n - 1, sel + 1);
    if (key == VK_HOME) target = 0;
    if (key == VK_END) target = n - 1;
    // Keys not handled above leave target at -1 and end here.
    if (target < 0 || target == sel) return;
    combo.SetCurSel(target);
    dialog.SendCommand(combo.GetDlgCtrlID(), CBN_SELCHANGE);
}

// Moves as ComboKey does, but starts from the first selected row and leaves the notifications to
// PickRow. No NM_CLICK follows, since no mouse click took place.
void ViewKey(Dialog& dialog, ListView& view, int key) {
    int n = view.GetItemCount(), sel = view.GetNextItem(-1, LVNI_SELECTED), target = -1;
    if (n == 0) return;
    if (key == VK_UP) target = sel < 0 ? 0 : std::max(0, sel - 1);
    if (key == VK_DOWN) target = sel < 0 ? 0 : std::min(n - 1, sel + 1);
    if (key == VK_HOME) target = 0;
    if (key == VK_END) target = n - 1;
    if (target >= 0 && target != sel) PickRow(dialog, view, target);
}

// What the user's characters become in an edit: cut to the limit, upper
// case or digits only where the edit's style says so.
std::string Typed(const Edit& edit, std::string_view text) {
    std::string out;
    for (char c : text) {
        // Dropped characters do not count toward the limit: with a limit of 3, "1a2b34" becomes
        // "1234" and is then cut to "123".
        if ((edit.GetStyle() & ES_NUMBER) && (c < '0' || c > '9')) continue;
        // The cast matters because toupper is undefined for negative values, which a plain char
        // above 127 can have.
        if (edit.GetStyle() & ES_UPPERCASE)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += c;
    }
    if (static_cast<int>(out.size()) > edit.GetLimitText()) out.resize(edit.GetLimitText());
    return out;
}

// Return and Escape, which the dialog takes before the control.
bool DialogKey(Dialog& dialog, int key) {
    int id = key == VK_ESCAPE ? IDCANCEL : dialog.GetDefID();
    if (key == VK_RETURN) {
        auto* focused = dynamic_cast<Button*>(dialog.GetFocus());
        // A focused push button takes Return in place of the default button; Escape does not look
        // at the focus.
        if (focused != nullptr && focused->IsPushButton()) id = focused->GetDlgCtrlID();
    }
    Control* target = dialog.GetDlgItem(id);
    // A missing control does not stop the command, so Escape sends IDCANCEL even in a dialog
    // without such a button. Only a disabled one refuses the key, with a beep.
    if (target != nullptr && !target->IsWindowEnabled()) {
        MessageBeep(0);
        return false;
    }
    dialog.SendCommand(id, BN_CLICKED);
    return true;
}

void NextTabStop(Dialog& dialog) {
    const auto& controls = dialog.Controls();
    // Starting at the last control when none has the focus makes the search begin at control 0.
    size_t n = controls.size(), at = n - 1;
    for (size_t i = 0; i < n; ++i) {
        if (controls[i].get() == dialog.GetFocus()) at = i;
    }
    // Goes round once and ends at the starting control: with 4 controls and the focus on 2, it
    // tries 3, 0, 1, 2.
    for (size_t k = 1; k <= n; ++k) {
        Control* c = controls[(at + k) % n].get();
        if ((c->GetStyle() & WS_TABSTOP) && c->TakesFocus() && c->IsWindowVisible() &&
            c->IsWindowEnabled()) {
            dialog.SetFocusTo(c);
            return;
        }
    }
}

}  // namespace

bool Click(Dialog& dialog, int id) {
    return Act([&] {
        Control* control = UsableItem(dialog, id);
        if (control == nullptr) return false;
        // These kinds refuse the click before the focus can move.
        switch (control->Kind()) {
            case ControlKind::kGroupBox:
            case ControlKind::kLabel:
            case ControlKind::kIcon:
                return false;
            default:
                break;
        }
        if (!FocusFirst(dialog, control)) return false;
        if (auto* button = dynamic_cast<Button*>(control)) {
            Press(dialog, *button);
        } else if (auto* view = dynamic_cast<ListView*>(control)) {
            PickRow(dialog, *view, -1);
            dialog.SendNotify({.id = id, .code = NM_CLICK});
        }
        return true;
    });
}

bool DoubleClick(Dialog& dialog, int id, int index) {
    Control* control = UsableItem(dialog, id);
    // Kept outside Act because each Click pumps on its own: commands posted by the first run
    // before the second, which is refused if they ended the dialog. An automatic check box ends up
    // as it began when both clicks go through.
    if (dynamic_cast<Button*>(control) != nullptr) return Click(dialog, id) && Click(dialog, id);
    return Act([&] {
        if (control == nullptr) return false;
        if (auto* list = dynamic_cast<ListBox*>(control)) {
            // With no row selected the index stays negative and SelectIn refuses it.
            if (index < 0) index = list->GetCurSel();
            bool notifies = list->Notifies();  // the handlers may destroy the window
            if (!SelectIn(dialog, control, index)) return false;
            if (notifies) dialog.SendCommand(id, LBN_DBLCLK);
            return true;
        }
        if (auto* view = dynamic_cast<ListView*>(control)) {
            if (index < 0) index = view->GetNextItem(-1, LVNI_SELECTED);
            // SelectIn already sends NM_CLICK, so the handler sees that before NM_DBLCLK.
            if (!SelectIn(dialog, control, index)) return false;
            dialog.SendNotify({.id = id, .code = NM_DBLCLK, .item = index});
            return true;
        }
        return false;
    });
}

bool Select(Dialog& dialog, int id, int index) {
    return Act([&] {
        Control* control = UsableItem(dialog, id);
        return control != nullptr && SelectIn(dialog, control, index);
    });
}

bool Type(Dialog& dialog, int editId, std::string_view text) {
    return Act([&] {
        auto* edit = dynamic_cast<Edit*>(UsableItem(dialog, editId));
        if (edit == nullptr || !FocusFirst(dialog, edit)) return false;
        if (edit->GetStyle() & ES_READONLY) return false;
        // The new text replaces the old, whereas KeyPress adds to the end.
        edit->SetWindowText(Typed(*edit, text));
        return true;
    });
}

bool Focus(Dialog& dialog, int id) {
    return Act([&] {
        Control* control = UsableItem(dialog, id);
        return control != nullptr && control->TakesFocus() && dialog.SetFocusTo(control);
    });
}

bool KeyPress(Dialog& dialog, int id, int key) {
    return Act([&] {
        // Needed for id 0, which takes the focused control without going through UsableItem.
        if (!Reachable(dialog)) return false;
        Control* control = dialog.GetFocus();
        if (id != 0) {
            control = UsableItem(dialog, id);
            if (control == nullptr || !control->TakesFocus() || !FocusFirst(dialog, control))
                return false;
        }
        // Escape, Tab and Return are dealt with before the control is looked at, so no list or
        // edit branch below receives them.
        if (key == VK_ESCAPE) return DialogKey(dialog, key);
        if (key == VK_TAB) {
            NextTabStop(dialog);
            return true;
        }
        if (key == VK_RETURN) return DialogKey(dialog, key);
        // With no focus the key is accepted but has no effect.
        if (control == nullptr) return true;
        if (auto* list = dynamic_cast<ListBox*>(control)) {
            ListKey(dialog, *list, key);
        } else if (auto* button = dynamic_cast<Button*>(control)) {
            if (key == VK_SPACE) Press(dialog, *button);
        } else if (auto* combo = dynamic_cast<ComboBox*>(control)) {
            ComboKey(dialog, *combo, key);
        } else if (auto* view = dynamic_cast<ListView*>(control)) {
            ViewKey(dialog, *view, key);
        } else if (auto* edit = dynamic_cast<Edit*>(control)) {
            if (key >= 0x20 && key < 0x7F && !(edit->GetStyle() & ES_READONLY)) {
                std::string text = edit->GetWindowText() + static_cast<char>(key);
                // The whole text is filtered again, not just the new character. In a full edit
                // with a limit of 3, "ABC" plus "D" is cut back to "ABC", so the text is not set
                // again.
                std::string typed = Typed(*edit, text);
                if (typed != edit->GetWindowText()) edit->SetWindowText(typed);
            }
        }
        return true;
    });
}

bool SystemMenu(Dialog& dialog, int commandId) {
    return Act([&] {
        if (!Reachable(dialog)) return false;
        // The qualifier is needed because this function's own name hides the class.
        dlg::SystemMenu* menu = dialog.GetSystemMenu();
        const MenuItem* item = menu != nullptr ? menu->Find(commandId) : nullptr;
        if (item == nullptr || !item->IsEnabled()) return false;
        HandlerScope scope;
        dialog.Guard("OnSysCommand", [&] { dialog.OnSysCommand(commandId, 0); });
        return true;
    });
}

bool CloseBox(Dialog& dialog) {
    // Goes through the menu item, so it fails when Close is absent or disabled.
    return SystemMenu(dialog, SC_CLOSE);
}

}  // namespace dlg::User
