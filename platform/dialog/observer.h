// What a view watches: every change of a dialog or of one of its controls.
#pragma once

namespace dlg {

class Control;
class Dialog;

enum class Change {
    // Control changes.
    kText,          // window text (edit, label, button)
    kShown,         // ShowWindow
    kEnabled,       // EnableWindow
    kCheck,         // check state of a check box or radio button
    kItemInserted,  // index = the new item's position
    kItemDeleted,   // index = the position the item had
    kItemChanged,   // index = the item whose text (or sub-item) changed
    kItemsReset,    // the items replaced at once (emptied, or many added): read them all again
    kSelection,     // selection (list box, combo box, list view) or caret
    kColumns,       // list view columns
    kLimit,         // edit text limit
    kIcon,          // icon control's icon
    // Items added at the end at once; index = the first one's position.
    kItemsAppended,
    // Dialog changes.
    kCaption,     // dialog caption
    kFocus,       // focus moved; FocusId() tells where
    kSystemMenu,  // an item was appended
    kWindowIcon,  // the dialog's own icon
    kEnded,       // EndDialog ran: a modal loop stops, a modeless window hides
    kDestroyed,   // the window is gone; drop every reference to it
};

// A view of one dialog. Calls arrive after the model has changed, on the
// thread that changed it. An observer must not change the model from these
// calls; it reports what the user does through the user-action API instead.
class DialogObserver {
  public:
    virtual ~DialogObserver() = default;
    virtual void OnControlChanged(Control& control, Change what, int index) = 0;
    virtual void OnDialogChanged(Dialog& dialog, Change what) = 0;
};

}  // namespace dlg
