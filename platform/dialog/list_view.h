// List view in report view: columns, rows with sub-item texts, item states.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog/control.h"

namespace dlg {

struct ListViewColumn {
    std::string heading;
    int format = 0;  // LVCFMT_LEFT, _RIGHT, _CENTER
    int width = 0;   // pixels
};

// Code changes raise no notification; the user's selection raises
// LVN_ITEMCHANGED for each row whose state changes, then NM_CLICK.
class ListView : public Control {
  public:
    using Control::Control;

    bool SingleSelection() const;  // LVS_SINGLESEL

    // Returns the index of the new column, or -1.
    int InsertColumn(int column, std::string_view heading, int format = 0, int width = -1);
    int GetColumnCount() const { return static_cast<int>(m_Columns.size()); }
    const std::vector<ListViewColumn>& Columns() const { return m_Columns; }

    // Returns the index of the new row (index past the end appends), or -1.
    int InsertItem(int index, std::string_view text);
    bool SetItemText(int item, int subItem, std::string_view text);
    std::string GetItemText(int item, int subItem) const;
    bool DeleteItem(int item);
    bool DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_Rows.size()); }

    // Next row after start (-1: from the top) that has every state of flags
    // (LVNI_ALL, LVNI_SELECTED, LVNI_FOCUSED); -1 when there is none.
    int GetNextItem(int start, int flags) const;
    // item -1: every row. A single-selection view keeps one selected row.
    bool SetItemState(int item, uint32_t state, uint32_t mask);
    uint32_t GetItemState(int item, uint32_t mask) const;
    int GetSelectedCount() const;

    bool SetItemData(int item, uintptr_t data);
    uintptr_t GetItemData(int item) const;

    bool TakesFocus() const override { return true; }

  private:
    struct Row {
        std::vector<std::string> texts;
        uint32_t state = 0;
        uintptr_t data = 0;
    };
    void SetState(int item, uint32_t state, uint32_t mask);

    std::vector<ListViewColumn> m_Columns;
    std::vector<Row> m_Rows;
};

}  // namespace dlg
