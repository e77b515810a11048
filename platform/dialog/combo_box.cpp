/*
 * Keeps a combo box's selection pointing at the same item while its list changes. Items live in
 * m_Items and the selection is an index into it, -1 for none, so each insert or delete shifts that
 * index before Changed is called, and listeners find both in step. The window text is simply the
 * selected item's text.
 */
#include "platform/dialog/combo_box.h"

#include "platform/dialog/dialog_constants.h"

namespace dlg {

ComboBox::ComboBox(Dialog* owner, const ControlTemplate& tmpl)
    : Control(owner, tmpl), m_Items((tmpl.style & CBS_SORT) != 0) {}

bool ComboBox::IsSorted() const {
    return (GetStyle() & CBS_SORT) != 0;
}

int ComboBox::AddString(std::string_view text) {
    int index = m_Items.Add(text);
    // With item 2 selected, a new item at 1 moves the selection to 3. No selection, -1, lies below
    // every valid index and stays as it is.
    if (m_Selection >= index) ++m_Selection;
    Changed(Change::kItemInserted, index);
    return index;
}

int ComboBox::InsertString(int index, std::string_view text) {
    index = m_Items.Insert(index, text);
    if (index < 0) return CB_ERR;
    if (m_Selection >= index) ++m_Selection;
    Changed(Change::kItemInserted, index);
    return index;
}

int ComboBox::DeleteString(int index) {
    if (!m_Items.Delete(index)) return CB_ERR;
    // Noted before the index is adjusted: deleting the selected item clears the selection and
    // sends kSelection after kItemDeleted, whereas a mere shift sends no kSelection.
    bool selectionChanged = m_Selection == index;
    if (m_Selection == index)
        m_Selection = -1;
    else if (m_Selection > index)
        --m_Selection;
    Changed(Change::kItemDeleted, index);
    if (selectionChanged) Changed(Change::kSelection);
    return m_Items.Count();
}

void ComboBox::ResetContent() {
    m_Items.Clear();
    m_Selection = -1;
    // This is the only notice sent, even when a selection was lost with the items.
    Changed(Change::kItemsReset);
}

int ComboBox::GetLBText(int index, std::string& text) const {
    if (!m_Items.Valid(index)) return CB_ERR;
    text = m_Items.Text(index);
    return static_cast<int>(text.size());
}

std::string ComboBox::GetLBText(int index) const {
    return m_Items.Valid(index) ? m_Items.Text(index) : std::string();
}

int ComboBox::GetLBTextLen(int index) const {
    return m_Items.Valid(index) ? static_cast<int>(m_Items.Text(index).size()) : CB_ERR;
}

// An invalid index clears the selection and still returns CB_ERR, so that result doesn't mean
// nothing changed.
int ComboBox::SetCurSel(int index) {
    int result = m_Items.Valid(index) ? index : CB_ERR;
    int now = m_Items.Valid(index) ? index : -1;
    if (m_Selection != now) {
        m_Selection = now;
        Changed(Change::kSelection);
    }
    return result;
}

int ComboBox::FindString(int start, std::string_view prefix) const {
    return m_Items.FindPrefix(start, prefix);
}

int ComboBox::FindStringExact(int start, std::string_view text) const {
    return m_Items.FindExact(start, text);
}

int ComboBox::SelectString(int start, std::string_view prefix) {
    int index = m_Items.FindPrefix(start, prefix);
    // Without a match the current selection stays, since SetCurSel is never reached.
    if (index < 0) return CB_ERR;
    return SetCurSel(index);
}

int ComboBox::SetItemData(int index, uintptr_t data) {
    if (!m_Items.Valid(index)) return CB_ERR;
    m_Items.SetData(index, data);
    return CB_OKAY;
}

intptr_t ComboBox::GetItemData(int index) const {
    return m_Items.Valid(index) ? static_cast<intptr_t>(m_Items.Data(index)) : CB_ERR;
}

std::string ComboBox::GetWindowText() const {
    return GetLBText(m_Selection);
}

// Selects the item with this text rather than storing it; a search that yields no valid index
// clears the selection.
void ComboBox::SetWindowText(std::string_view text) {
    SetCurSel(m_Items.FindExact(-1, text));
}

}  // namespace dlg
