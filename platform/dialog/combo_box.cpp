#include "platform/dialog/combo_box.h"

#include "platform/dialog/dialog_constants.h"

namespace dlg {

ComboBox::ComboBox(Dialog* owner, const ControlTemplate& tmpl)
    : Control(owner, tmpl), items_((tmpl.style & CBS_SORT) != 0) {}

bool ComboBox::IsSorted() const {
    return (GetStyle() & CBS_SORT) != 0;
}

int ComboBox::AddString(std::string_view text) {
    int index = items_.Add(text);
    if (sel_ >= index) ++sel_;
    Changed(Change::kItemInserted, index);
    return index;
}

int ComboBox::InsertString(int index, std::string_view text) {
    index = items_.Insert(index, text);
    if (index < 0) return CB_ERR;
    if (sel_ >= index) ++sel_;
    Changed(Change::kItemInserted, index);
    return index;
}

int ComboBox::DeleteString(int index) {
    if (!items_.Delete(index)) return CB_ERR;
    bool selectionChanged = sel_ == index;
    if (sel_ == index)
        sel_ = -1;
    else if (sel_ > index)
        --sel_;
    Changed(Change::kItemDeleted, index);
    if (selectionChanged) Changed(Change::kSelection);
    return items_.Count();
}

void ComboBox::ResetContent() {
    items_.Clear();
    sel_ = -1;
    Changed(Change::kItemsReset);
}

int ComboBox::GetLBText(int index, std::string& text) const {
    if (!items_.Valid(index)) return CB_ERR;
    text = items_.Text(index);
    return static_cast<int>(text.size());
}

std::string ComboBox::GetLBText(int index) const {
    return items_.Valid(index) ? items_.Text(index) : std::string();
}

int ComboBox::GetLBTextLen(int index) const {
    return items_.Valid(index) ? static_cast<int>(items_.Text(index).size()) : CB_ERR;
}

int ComboBox::SetCurSel(int index) {
    int result = items_.Valid(index) ? index : CB_ERR;
    int now = items_.Valid(index) ? index : -1;
    if (sel_ != now) {
        sel_ = now;
        Changed(Change::kSelection);
    }
    return result;
}

int ComboBox::FindString(int start, std::string_view prefix) const {
    return items_.FindPrefix(start, prefix);
}

int ComboBox::FindStringExact(int start, std::string_view text) const {
    return items_.FindExact(start, text);
}

int ComboBox::SelectString(int start, std::string_view prefix) {
    int index = items_.FindPrefix(start, prefix);
    if (index < 0) return CB_ERR;
    return SetCurSel(index);
}

int ComboBox::SetItemData(int index, uintptr_t data) {
    if (!items_.Valid(index)) return CB_ERR;
    items_.SetData(index, data);
    return CB_OKAY;
}

intptr_t ComboBox::GetItemData(int index) const {
    return items_.Valid(index) ? static_cast<intptr_t>(items_.Data(index)) : CB_ERR;
}

std::string ComboBox::GetWindowText() const {
    return GetLBText(sel_);
}

void ComboBox::SetWindowText(std::string_view text) {
    SetCurSel(items_.FindExact(-1, text));
}

}  // namespace dlg
