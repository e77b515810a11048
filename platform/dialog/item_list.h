// The items of a list box or a combo box: texts with item data, optional
// sorted insertion, Win32 find rules. The selection lives with the control.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dlg {

class ItemList {
  public:
    explicit ItemList(bool sorted) : m_Sorted(sorted) {}

    // Adds at the sorted place (case-insensitive text order, after equal
    // texts) or at the end. Returns the index.
    int Add(std::string_view text);
    // Adds many at once, each where Add would put it, in one sort and merge.
    void AddAll(std::span<const std::string> texts);
    // Inserts at index without sorting; -1 appends. -1 when index > count.
    int Insert(int index, std::string_view text);
    bool Delete(int index);
    void Clear();

    // Replaces the items by `count` rows whose texts `text(row)` makes each
    // time one is read, in the order given (the caller keeps them sorted),
    // with data 0. Any later change makes every text first.
    void Generate(int count, std::function<std::string(int)> text);

    int Count() const { return m_Generate ? m_Generated : static_cast<int>(m_Items.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    std::string Text(int index) const {
        return m_Generate ? m_Generate(index) : m_Items[index].text;
    }
    void SetText(int index, std::string_view text) {
        Keep();
        m_Items[index].text = text;
    }
    uintptr_t Data(int index) const { return m_Generate ? 0 : m_Items[index].data; }
    void SetData(int index, uintptr_t data) {
        Keep();
        m_Items[index].data = data;
    }

    // First item after start (-1: from the top), wrapping round, whose text
    // equals text / begins with prefix without regard to case; -1 if none.
    int FindExact(int start, std::string_view text) const;
    int FindPrefix(int start, std::string_view prefix) const;

    // Case-insensitive order of LBS_SORT.
    static int Compare(std::string_view a, std::string_view b);

  private:
    struct Item {
        std::string text;
        uintptr_t data = 0;
    };
    template <class Match>
    int FindFrom(int start, Match match) const;
    // Generated rows become kept texts.
    void Keep();

    bool m_Sorted;
    std::vector<Item> m_Items;
    std::function<std::string(int)> m_Generate;
    int m_Generated = 0;
};

}  // namespace dlg
