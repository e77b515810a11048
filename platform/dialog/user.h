// What a person does to a dialog. Tests and the real windows both act only
// through these functions, so both see the same notifications in the same
// order. Each returns false, changing nothing, when the action cannot happen:
// no such control, hidden or disabled, the dialog not a window or ended, or
// blocked by a modal dialog running above it.
#pragma once

#include <string_view>

namespace dlg {

class Dialog;

namespace User {

// Focus moves first (kill-focus of the old control, set-focus of the new),
// then the control changes (a check box toggles, a radio button checks and
// clears its group), then BN_CLICKED reaches the handler. A list view: the
// click on empty space (clears the selection, NM_CLICK). A list or an edit:
// the focus only.
bool Click(Dialog& dialog, int id);
// A list box row: the selection as Select, then LBN_DBLCLK; a list view row:
// NM_DBLCLK after the selection. index -1: the row selected now. A button:
// two clicks.
bool DoubleClick(Dialog& dialog, int id, int index = -1);
// The user picks a row: focus, the model changes, then LBN_SELCHANGE
// (LBS_NOTIFY), CBN_SELCHANGE, or LVN_ITEMCHANGED per row and NM_CLICK.
// A list box row already selected takes the focus only.
bool Select(Dialog& dialog, int id, int index);
// Focus, then the text replaced (cut to the edit's limit), then EN_CHANGE.
bool Type(Dialog& dialog, int editId, std::string_view text);
bool Focus(Dialog& dialog, int id);
// A key pressed on control id (focus moves there first); id 0: on whatever
// has the focus. Return: the focused push button, else the default button
// (IDOK when there is none); Escape: IDCANCEL. A list box that wants keys
// asks VKeyToItem, then does its default (Up, Down, Home, End, letters).
// Space clicks a focused button. Combo boxes: Up, Down, Home, End. Edits:
// printable characters are typed.
bool KeyPress(Dialog& dialog, int id, int key);
// The close box: OnSysCommand(SC_CLOSE). Needs a system menu.
bool CloseBox(Dialog& dialog);
// A system-menu item: OnSysCommand(commandId, 0).
bool SystemMenu(Dialog& dialog, int commandId);

}  // namespace User
}  // namespace dlg
