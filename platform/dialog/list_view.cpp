/*
 * Keeps a report view's columns and rows in memory and calls Changed after an edit, so whoever is
 * told already finds the new contents. A row is known only by its position: an insert or delete
 * renumbers the rows after it. A row's texts may be shorter than the column list, and a missing
 * cell reads as empty. State edits go through SetItemState, which clears exclusive states
 * elsewhere before SetState merges the bits into the row.
 */
#include "platform/dialog/list_view.h"

#include <algorithm>

#include "platform/dialog/dialog_constants.h"

namespace dlg {

bool ListView::SingleSelection() const {
    return (GetStyle() & LVS_SINGLESEL) != 0;
}

int ListView::InsertColumn(int column, std::string_view heading, int format, int width) {
    if (column < 0) return -1;
    // Past the end means append: with two columns, 9 becomes 2, and 2 is returned.
    if (column > GetColumnCount()) column = GetColumnCount();
    m_Columns.insert(m_Columns.begin() + column,
                     ListViewColumn{std::string(heading), format, width < 0 ? 100 : width});
    // Stored cells move right with their columns: inserting column 1 turns a row of "a", "b" into
    // "a", "", "b". Shorter rows need no filler.
    for (Row& row : m_Rows) {
        if (column < static_cast<int>(row.texts.size()))
            row.texts.insert(row.texts.begin() + column, "");
    }
    Changed(Change::kColumns);
    return column;
}

int ListView::InsertItem(int index, std::string_view text) {
    if (index < 0) return -1;
    if (index > GetItemCount()) index = GetItemCount();
    m_Rows.insert(m_Rows.begin() + index, Row{{std::string(text)}, 0, 0});
    Changed(Change::kItemInserted, index);
    return index;
}

bool ListView::SetItemText(int item, int subItem, std::string_view text) {
    if (item < 0 || item >= GetItemCount() || subItem < 0) return false;
    // Sub-item 0 is accepted even before a column exists, because InsertItem already stores a text
    // there.
    if (subItem >= std::max(1, GetColumnCount())) return false;
    auto& texts = m_Rows[item].texts;
    // A row grows only as far as the cell written: setting sub-item 2 on a one-text row adds an
    // empty cell 1.
    if (static_cast<int>(texts.size()) <= subItem) texts.resize(subItem + 1);
    texts[subItem] = text;
    Changed(Change::kItemChanged, item);
    return true;
}

std::string ListView::GetItemText(int item, int subItem) const {
    if (item < 0 || item >= GetItemCount() || subItem < 0) return {};
    const auto& texts = m_Rows[item].texts;
    return subItem < static_cast<int>(texts.size()) ? texts[subItem] : std::string();
}

bool ListView::DeleteItem(int item) {
    if (item < 0 || item >= GetItemCount()) return false;
    m_Rows.erase(m_Rows.begin() + item);
    Changed(Change::kItemDeleted, item);
    return true;
}

bool ListView::DeleteAllItems() {
    m_Rows.clear();
    Changed(Change::kItemsReset);
    return true;
}

int ListView::GetNextItem(int start, int flags) const {
    uint32_t want = ((flags & LVNI_SELECTED) ? LVIS_SELECTED : 0u) |
                    ((flags & LVNI_FOCUSED) ? LVIS_FOCUSED : 0u);
    // The search excludes start itself: 2 begins at row 3. With neither flag set, want is 0 and
    // the first row looked at matches.
    for (int i = start < 0 ? 0 : start + 1; i < GetItemCount(); ++i) {
        if ((m_Rows[i].state & want) == want) return i;
    }
    return -1;
}

// Bits inside mask come from state, the others stay: 01 with state 10 and mask 10 gives 11. The
// index is not checked here, so callers must pass an existing row. An unchanged state raises
// nothing.
void ListView::SetState(int item, uint32_t state, uint32_t mask) {
    Row& row = m_Rows[item];
    uint32_t now = (row.state & ~mask) | (state & mask);
    if (now == row.state) return;
    row.state = now;
    Changed(Change::kSelection, item);
}

bool ListView::SetItemState(int item, uint32_t state, uint32_t mask) {
    if (item == -1) {
        for (int i = 0; i < GetItemCount(); ++i) SetState(i, state, mask);
        return true;
    }
    if (item < 0 || item >= GetItemCount()) return false;
    // One selected row in a single-selection view; one focused row always.
    uint32_t exclusive = (state & mask) & (LVIS_FOCUSED | (SingleSelection() ? LVIS_SELECTED : 0u));
    // Only bits being switched on are exclusive, so clearing a row's focus leaves the other rows
    // alone. Selecting row 2 while row 0 is selected in a single-selection view reports row 0,
    // then row 2.
    if (exclusive != 0) {
        for (int i = 0; i < GetItemCount(); ++i) {
            if (i != item) SetState(i, 0, exclusive);
        }
    }
    SetState(item, state, mask);
    return true;
}

uint32_t ListView::GetItemState(int item, uint32_t mask) const {
    if (item < 0 || item >= GetItemCount()) return 0;
    return m_Rows[item].state & mask;
}

int ListView::GetSelectedCount() const {
    int n = 0;
    for (const Row& row : m_Rows) n += (row.state & LVIS_SELECTED) ? 1 : 0;
    return n;
}

bool ListView::SetItemData(int item, uintptr_t data) {
    if (item < 0 || item >= GetItemCount()) return false;
    m_Rows[item].data = data;
    return true;
}

uintptr_t ListView::GetItemData(int item) const {
    // A 0 can mean a bad index as well as a row whose data was never set.
    return (item < 0 || item >= GetItemCount()) ? 0 : m_Rows[item].data;
}

}  // namespace dlg
