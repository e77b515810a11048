/*
 * Changes an edit's text and typing limit; setting text from code raises EN_CHANGE even when the
 * text stays the same.
 */
#include "platform/dialog/edit.h"

#include "platform/dialog/dialog_constants.h"

namespace dlg {

void Edit::SetWindowText(std::string_view text) {
    if (GetWindowText() != text) {
        SetTextSilently(text);
        Changed(Change::kText);
    }
    Notify(EN_CHANGE);
}

void Edit::LimitText(int chars) {
    // Negative limits restore the default too.
    m_Limit = chars > 0 ? chars : kDefaultLimit;
    Changed(Change::kLimit);
}

}  // namespace dlg
