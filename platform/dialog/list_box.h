// Single-selection list box with the LB_ operations of Win32.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog/control.h"
#include "platform/dialog/item_list.h"

namespace dlg {

// Code changes raise no notification; only the user's actions notify.
class ListBox : public Control {
  public:
    ListBox(Dialog* owner, const ControlTemplate& tmpl);

    bool IsSorted() const;       // LBS_SORT
    bool Notifies() const;       // LBS_NOTIFY
    bool WantsKeyboard() const;  // LBS_WANTKEYBOARDINPUT
    bool UsesTabStops() const;   // LBS_USETABSTOPS

    // Returns the index of the new item (its sorted place in a sorted list).
    int AddString(std::string_view text);
    // Adds many items as one change, each where AddString would put it: a
    // sorted list takes them in one sort and merge (views read the items
    // again), other lists append them in order (views take the new ones).
    void AddStrings(std::span<const std::string> texts);
    // Replaces the items by `count` rows whose texts `text(row)` makes only
    // when a row is read or shown, in the order given (the caller gives a
    // sorted list its rows in order). Selection and caret as ResetContent
    // leaves them; a later change to the items makes every text first.
    void SetRows(int count, std::function<std::string(int)> text);
    // Inserts at index without sorting; -1 appends. LB_ERR past the end.
    int InsertString(int index, std::string_view text);
    // Returns the number of items left, or LB_ERR.
    int DeleteString(int index);
    void ResetContent();

    int GetCount() const { return m_Items.Count(); }
    // Length of the text, or LB_ERR; text is left alone on LB_ERR.
    int GetText(int index, std::string& text) const;
    std::string GetText(int index) const;
    int GetTextLen(int index) const;

    int GetCurSel() const { return m_Selection; }
    // Selects index and makes it the caret; -1 or an index out of range
    // clears the selection and returns LB_ERR.
    int SetCurSel(int index);
    int GetCaretIndex() const { return m_Caret; }
    int SetCaretIndex(int index);

    int FindString(int start, std::string_view prefix) const;
    int FindStringExact(int start, std::string_view text) const;
    // Selects the first item after start whose text begins with prefix (no
    // case); returns its index, or LB_ERR with the selection unchanged.
    int SelectString(int start, std::string_view prefix);

    int SetItemData(int index, uintptr_t data);
    // The item's data, or LB_ERR.
    intptr_t GetItemData(int index) const;

    // Tab stops in dialog units; empty = the default of every 32 units.
    bool SetTabStops(const std::vector<int>& stops);
    const std::vector<int>& GetTabStops() const { return m_TabStops; }

    bool TakesFocus() const override { return true; }

    // The list's own key handling (after VKeyToItem asked for it): Up, Down,
    // Home, End, letters. Returns whether the selection changed.
    bool DefaultKeyAction(int key, int caret);

  private:
    void Select(int index);

    ItemList m_Items;
    int m_Selection = -1;
    int m_Caret = 0;
    std::vector<int> m_TabStops;
};

}  // namespace dlg
