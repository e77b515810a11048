/*
 * Ties an ItemList to a selected index and a caret index, and reports changes of rows, selection
 * and tab stops through Changed. Both indexes are plain row numbers, so operations that add or
 * remove rows adjust them before reporting, to keep them on the same items. Selecting from code or
 * by key ends in Select, which brings the caret along, though SetCaretIndex can move the caret
 * away on its own. Most indexes from callers are checked here, because ItemList reads its rows
 * unchecked.
 */
#include "platform/dialog/list_box.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/dialog/dialog_constants.h"

namespace dlg {

// The item list takes its sort mode once, from the template, while IsSorted reads the current
// style. AddStrings depends on the two agreeing.
ListBox::ListBox(Dialog* owner, const ControlTemplate& tmpl)
    : Control(owner, tmpl), m_Items((tmpl.style & LBS_SORT) != 0) {}

bool ListBox::IsSorted() const {
    return (GetStyle() & LBS_SORT) != 0;
}
bool ListBox::Notifies() const {
    return (GetStyle() & LBS_NOTIFY) != 0;
}
bool ListBox::WantsKeyboard() const {
    return (GetStyle() & LBS_WANTKEYBOARDINPUT) != 0;
}
bool ListBox::UsesTabStops() const {
    return (GetStyle() & LBS_USETABSTOPS) != 0;
}

int ListBox::AddString(std::string_view text) {
    int index = m_Items.Add(text);
    if (m_Selection >= index) ++m_Selection;
    // The count already includes the new item; the test for more than one keeps the caret at 0
    // when the first item enters an empty list.
    if (m_Caret >= index && m_Items.Count() > 1) ++m_Caret;
    Changed(Change::kItemInserted, index);
    return index;
}

void ListBox::AddStrings(std::span<const std::string> texts) {
    if (texts.empty()) return;
    if (!IsSorted()) {
        // Appended after every item: the selection and the caret keep their places.
        const int first = m_Items.Count();
        for (const std::string& text : texts) m_Items.Insert(-1, text);
        Changed(Change::kItemsAppended, first);
        return;
    }
    // The selected item and the caret move down by the new items sorted before them.
    auto shift = [&](int index) {
        if (index < 0 || !m_Items.Valid(index)) return index;
        const std::string at = m_Items.Text(index);
        int before = 0;
        for (const std::string& text : texts) before += ItemList::Compare(text, at) < 0 ? 1 : 0;
        return index + before;
    };
    m_Selection = shift(m_Selection);
    m_Caret = shift(m_Caret);
    m_Items.AddAll(texts);
    Changed(Change::kItemsReset);
    // Reported after the reset, when the index refers to the new order.
    if (m_Selection >= 0) Changed(Change::kSelection);
}

void ListBox::SetRows(int count, std::function<std::string(int)> text) {
    m_Items.Generate(count, std::move(text));
    m_Selection = -1;
    m_Caret = 0;
    Changed(Change::kItemsReset);
}

int ListBox::InsertString(int index, std::string_view text) {
    index = m_Items.Insert(index, text);
    if (index < 0) return LB_ERR;
    if (m_Selection >= index) ++m_Selection;
    if (m_Caret >= index && m_Items.Count() > 1) ++m_Caret;
    Changed(Change::kItemInserted, index);
    return index;
}

int ListBox::DeleteString(int index) {
    if (!m_Items.Delete(index)) return LB_ERR;
    bool selectionChanged = false;
    if (m_Selection == index) {
        m_Selection = -1;
        selectionChanged = true;
    } else if (m_Selection > index) {
        --m_Selection;
    }
    if (m_Caret > index) --m_Caret;
    // Deleting the last of three rows with the caret on it moves the caret from 2 to 1. The inner
    // max keeps the upper bound at 0 for an emptied list, since clamp requires low <= high.
    m_Caret = std::clamp(m_Caret, 0, std::max(0, m_Items.Count() - 1));
    Changed(Change::kItemDeleted, index);
    if (selectionChanged) Changed(Change::kSelection);
    return m_Items.Count();
}

void ListBox::ResetContent() {
    m_Items.Clear();
    m_Selection = -1;
    m_Caret = 0;
    Changed(Change::kItemsReset);
}

int ListBox::GetText(int index, std::string& text) const {
    if (!m_Items.Valid(index)) return LB_ERR;
    text = m_Items.Text(index);
    return static_cast<int>(text.size());
}

std::string ListBox::GetText(int index) const {
    return m_Items.Valid(index) ? m_Items.Text(index) : std::string();
}

int ListBox::GetTextLen(int index) const {
    return m_Items.Valid(index) ? static_cast<int>(m_Items.Text(index).size()) : LB_ERR;
}

void ListBox::Select(int index) {
    // Selecting the selected row again still goes on if the caret has moved elsewhere. Clearing
    // leaves the caret where it is.
    if (m_Selection == index && (index < 0 || m_Caret == index)) return;
    m_Selection = index;
    if (index >= 0) m_Caret = index;
    Changed(Change::kSelection);
}

int ListBox::SetCurSel(int index) {
    if (!m_Items.Valid(index)) {
        Select(-1);
        return LB_ERR;
    }
    Select(index);
    return index;
}

int ListBox::SetCaretIndex(int index) {
    if (!m_Items.Valid(index)) return LB_ERR;
    if (m_Caret != index) {
        m_Caret = index;
        // A caret move is reported as a selection change although the selected row stays the same.
        Changed(Change::kSelection);
    }
    return LB_OKAY;
}

int ListBox::FindString(int start, std::string_view prefix) const {
    return m_Items.FindPrefix(start, prefix);
}

int ListBox::FindStringExact(int start, std::string_view text) const {
    return m_Items.FindExact(start, text);
}

int ListBox::SelectString(int start, std::string_view prefix) {
    int index = m_Items.FindPrefix(start, prefix);
    if (index < 0) return LB_ERR;
    Select(index);
    return index;
}

int ListBox::SetItemData(int index, uintptr_t data) {
    if (!m_Items.Valid(index)) return LB_ERR;
    // On rows from SetRows this makes and stores every text first, since generated rows have no
    // place for data.
    m_Items.SetData(index, data);
    return LB_OKAY;
}

intptr_t ListBox::GetItemData(int index) const {
    // Data whose bits are all ones reads back as -1, the same as LB_ERR.
    return m_Items.Valid(index) ? static_cast<intptr_t>(m_Items.Data(index)) : LB_ERR;
}

bool ListBox::SetTabStops(const std::vector<int>& stops) {
    m_TabStops = stops;
    Changed(Change::kColumns);
    return true;
}

bool ListBox::DefaultKeyAction(int key, int caret) {
    int n = m_Items.Count();
    if (n == 0) return false;
    // Without a selection, Up and Down select the caret row instead of moving past it. With 5 rows
    // and caret 3, Down selects 3, the next Down 4, and a further one returns false.
    int from = m_Selection >= 0 ? m_Selection : std::clamp(caret, 0, n - 1);
    int target = -1;
    switch (key) {
        case VK_UP:
            target = m_Selection >= 0 ? std::max(0, from - 1) : from;
            break;
        case VK_DOWN:
            target = m_Selection >= 0 ? std::min(n - 1, from + 1) : from;
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = n - 1;
            break;
        default:
            if (std::isalnum(key))
                target = m_Items.FindPrefix(m_Selection, std::string(1, static_cast<char>(key)));
            break;
    }
    if (target < 0 || target == m_Selection) return false;
    Select(target);
    return true;
}

}  // namespace dlg
