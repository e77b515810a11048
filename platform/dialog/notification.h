// A notification from a control to its dialog: WM_COMMAND codes (BN_CLICKED,
// LBN_SELCHANGE, EN_CHANGE ...) and WM_NOTIFY codes (NM_CLICK, LVN_ITEMCHANGED).
#pragma once

#include <cstdint>

namespace dlg {

struct Notification {
    int id = 0;    // control id
    int code = 0;  // notification code
    // List view notifications: the row and its states before and after.
    int item = -1;
    uint32_t oldState = 0;
    uint32_t newState = 0;
};

}  // namespace dlg
