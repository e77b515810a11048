// Drop-down-list combo box with the CB_ operations of Win32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dialog/control.h"
#include "platform/dialog/item_list.h"

namespace dlg {

// Code changes raise no notification; only the user's actions notify.
class ComboBox : public Control {
  public:
    ComboBox(Dialog* owner, const ControlTemplate& tmpl);

    bool IsSorted() const;  // CBS_SORT

    int AddString(std::string_view text);
    int InsertString(int index, std::string_view text);
    int DeleteString(int index);
    void ResetContent();

    int GetCount() const { return m_Items.Count(); }
    int GetLBText(int index, std::string& text) const;
    std::string GetLBText(int index) const;
    int GetLBTextLen(int index) const;

    int GetCurSel() const { return m_Selection; }
    // -1 or an index out of range clears the selection and returns CB_ERR.
    int SetCurSel(int index);

    int FindString(int start, std::string_view prefix) const;
    int FindStringExact(int start, std::string_view text) const;
    // Prefix search from start; CB_ERR leaves the selection unchanged.
    int SelectString(int start, std::string_view prefix);

    int SetItemData(int index, uintptr_t data);
    intptr_t GetItemData(int index) const;

    // The selected item's text; empty without a selection.
    std::string GetWindowText() const override;
    // A drop-down list's text is its selection: selects the item of that exact text.
    void SetWindowText(std::string_view text) override;

    bool TakesFocus() const override { return true; }

  private:
    ItemList m_Items;
    int m_Selection = -1;
};

}  // namespace dlg
