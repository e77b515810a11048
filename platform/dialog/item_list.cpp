/*
 * Keeps a list's texts in one of two forms: stored items, or rows made by a callback each time
 * they are read. Generate switches to the callback; Add, AddAll, Insert and Delete go through
 * Keep, which turns such rows into stored items, while finds read either form directly. Compare
 * serves both sorted insertion and text matching, so they agree on which texts are equal.
 */
#include "platform/dialog/item_list.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dlg {

namespace {
// ASCII letters folded to lower case, every other byte as it is (what
// tolower does in the "C" locale), by table: sorting long lists compares a lot.
constexpr auto kFolded = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return table;
}();

unsigned char Fold(char c) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    return kFolded[static_cast<unsigned char>(c)];
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ItemList::Compare(a, b) == 0;
}
}  // namespace

int ItemList::Compare(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // With equal beginnings the shorter text comes first: "ab" before "ABC".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

void ItemList::Clear() {
    m_Items.clear();
    m_Generate = nullptr;
    m_Generated = 0;
}

void ItemList::Generate(int count, std::function<std::string(int)> text) {
    m_Items.clear();
    m_Generated = text ? std::max(count, 0) : 0;
    m_Generate = std::move(text);
}

void ItemList::Keep() {
    if (!m_Generate) return;
    // Makes the texts before Clear, which drops the callback that they come from.
    std::vector<Item> kept;
    kept.reserve(size_t(m_Generated));
    for (int row = 0; row < m_Generated; ++row) kept.push_back(Item{m_Generate(row), 0});
    Clear();
    m_Items = std::move(kept);
}

int ItemList::Add(std::string_view text) {
    Keep();
    auto at = m_Items.end();
    if (m_Sorted) {
        // The binary search needs rows already in Compare order, so whoever uses Insert, SetText
        // or Generate on a sorted list must keep that order.
        at = std::upper_bound(
            m_Items.begin(), m_Items.end(), text,
            [](std::string_view t, const Item& item) { return Compare(t, item.text) < 0; });
    }
    int index = static_cast<int>(at - m_Items.begin());
    m_Items.insert(at, Item{std::string(text), 0});
    return index;
}

void ItemList::AddAll(std::span<const std::string> texts) {
    Keep();
    // An index rather than an iterator, since reserve may move the items.
    const auto middle = static_cast<std::ptrdiff_t>(m_Items.size());
    m_Items.reserve(m_Items.size() + texts.size());
    for (const std::string& text : texts) m_Items.push_back(Item{text, 0});
    if (!m_Sorted) return;
    auto less = [](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; };
    // Stable throughout: a new text goes after equal texts already listed and
    // after equal texts added before it, as one Add after another would put it.
    std::stable_sort(m_Items.begin() + middle, m_Items.end(), less);
    std::inplace_merge(m_Items.begin(), m_Items.begin() + middle, m_Items.end(), less);
}

int ItemList::Insert(int index, std::string_view text) {
    Keep();
    if (index < 0) index = Count();
    if (index > Count()) return -1;
    m_Items.insert(m_Items.begin() + index, Item{std::string(text), 0});
    return index;
}

bool ItemList::Delete(int index) {
    // Checked before Keep, so a bad index doesn't cost making every text.
    if (!Valid(index)) return false;
    Keep();
    m_Items.erase(m_Items.begin() + index);
    return true;
}

template <class Match>
int ItemList::FindFrom(int start, Match match) const {
    int n = Count();
    if (n == 0) return -1;
    // Starts one past start and wraps, testing start itself last: with 3 items and start 1 the
    // order is 2, 0, 1. For start 2, first is 3 and the modulo brings it to 0.
    int first = (start < 0 || start >= n) ? 0 : start + 1;
    std::string made;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        if (m_Generate) made = m_Generate(i);
        if (match(m_Generate ? made : m_Items[i].text)) return i;
    }
    return -1;
}

int ItemList::FindExact(int start, std::string_view text) const {
    return FindFrom(start, [&](const std::string& t) { return EqualNoCase(t, text); });
}

int ItemList::FindPrefix(int start, std::string_view prefix) const {
    return FindFrom(start, [&](const std::string& t) {
        return t.size() >= prefix.size() &&
               EqualNoCase(std::string_view(t).substr(0, prefix.size()), prefix);
    });
}

}  // namespace dlg
