#include "platform/dialog/list_box.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/dialog/dialog_constants.h"

namespace dlg {

ListBox::ListBox(Dialog* owner, const ControlTemplate& tmpl)
    : Control(owner, tmpl), items_((tmpl.style & LBS_SORT) != 0) {}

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
    int index = items_.Add(text);
    if (sel_ >= index) ++sel_;
    if (caret_ >= index && items_.Count() > 1) ++caret_;
    Changed(Change::kItemInserted, index);
    return index;
}

void ListBox::AddStrings(std::span<const std::string> texts) {
    if (texts.empty()) return;
    if (!IsSorted()) {
        // Appended after every item: the selection and the caret keep their places.
        const int first = items_.Count();
        for (const std::string& text : texts) items_.Insert(-1, text);
        Changed(Change::kItemsAppended, first);
        return;
    }
    // The selected item and the caret move down by the new items sorted before them.
    auto shift = [&](int index) {
        if (index < 0 || !items_.Valid(index)) return index;
        const std::string at = items_.Text(index);
        int before = 0;
        for (const std::string& text : texts) before += ItemList::Compare(text, at) < 0 ? 1 : 0;
        return index + before;
    };
    sel_ = shift(sel_);
    caret_ = shift(caret_);
    items_.AddAll(texts);
    Changed(Change::kItemsReset);
    if (sel_ >= 0) Changed(Change::kSelection);
}

void ListBox::SetRows(int count, std::function<std::string(int)> text) {
    items_.Generate(count, std::move(text));
    sel_ = -1;
    caret_ = 0;
    Changed(Change::kItemsReset);
}

int ListBox::InsertString(int index, std::string_view text) {
    index = items_.Insert(index, text);
    if (index < 0) return LB_ERR;
    if (sel_ >= index) ++sel_;
    if (caret_ >= index && items_.Count() > 1) ++caret_;
    Changed(Change::kItemInserted, index);
    return index;
}

int ListBox::DeleteString(int index) {
    if (!items_.Delete(index)) return LB_ERR;
    bool selectionChanged = false;
    if (sel_ == index) {
        sel_ = -1;
        selectionChanged = true;
    } else if (sel_ > index) {
        --sel_;
    }
    if (caret_ > index) --caret_;
    caret_ = std::clamp(caret_, 0, std::max(0, items_.Count() - 1));
    Changed(Change::kItemDeleted, index);
    if (selectionChanged) Changed(Change::kSelection);
    return items_.Count();
}

void ListBox::ResetContent() {
    items_.Clear();
    sel_ = -1;
    caret_ = 0;
    Changed(Change::kItemsReset);
}

int ListBox::GetText(int index, std::string& text) const {
    if (!items_.Valid(index)) return LB_ERR;
    text = items_.Text(index);
    return static_cast<int>(text.size());
}

std::string ListBox::GetText(int index) const {
    return items_.Valid(index) ? items_.Text(index) : std::string();
}

int ListBox::GetTextLen(int index) const {
    return items_.Valid(index) ? static_cast<int>(items_.Text(index).size()) : LB_ERR;
}

void ListBox::Select(int index) {
    if (sel_ == index && (index < 0 || caret_ == index)) return;
    sel_ = index;
    if (index >= 0) caret_ = index;
    Changed(Change::kSelection);
}

int ListBox::SetCurSel(int index) {
    if (!items_.Valid(index)) {
        Select(-1);
        return LB_ERR;
    }
    Select(index);
    return index;
}

int ListBox::SetCaretIndex(int index) {
    if (!items_.Valid(index)) return LB_ERR;
    if (caret_ != index) {
        caret_ = index;
        Changed(Change::kSelection);
    }
    return LB_OKAY;
}

int ListBox::FindString(int start, std::string_view prefix) const {
    return items_.FindPrefix(start, prefix);
}

int ListBox::FindStringExact(int start, std::string_view text) const {
    return items_.FindExact(start, text);
}

int ListBox::SelectString(int start, std::string_view prefix) {
    int index = items_.FindPrefix(start, prefix);
    if (index < 0) return LB_ERR;
    Select(index);
    return index;
}

int ListBox::SetItemData(int index, uintptr_t data) {
    if (!items_.Valid(index)) return LB_ERR;
    items_.SetData(index, data);
    return LB_OKAY;
}

intptr_t ListBox::GetItemData(int index) const {
    return items_.Valid(index) ? static_cast<intptr_t>(items_.Data(index)) : LB_ERR;
}

bool ListBox::SetTabStops(const std::vector<int>& stops) {
    tabStops_ = stops;
    Changed(Change::kColumns);
    return true;
}

bool ListBox::DefaultKeyAction(int key, int caret) {
    int n = items_.Count();
    if (n == 0) return false;
    int from = sel_ >= 0 ? sel_ : std::clamp(caret, 0, n - 1);
    int target = -1;
    switch (key) {
        case VK_UP:
            target = sel_ >= 0 ? std::max(0, from - 1) : from;
            break;
        case VK_DOWN:
            target = sel_ >= 0 ? std::min(n - 1, from + 1) : from;
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = n - 1;
            break;
        default:
            if (std::isalnum(key))
                target = items_.FindPrefix(sel_, std::string(1, static_cast<char>(key)));
            break;
    }
    if (target < 0 || target == sel_) return false;
    Select(target);
    return true;
}

}  // namespace dlg
