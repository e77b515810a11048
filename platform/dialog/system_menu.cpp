/*
 * Keeps a system menu as one ordered list that appending extends and lookup by command id scans
 * from the front.
 */
#include "platform/dialog/system_menu.h"

#include "platform/dialog/dialog_constants.h"

namespace dlg {

bool MenuItem::IsSeparator() const {
    return (flags & MF_SEPARATOR) != 0;
}
bool MenuItem::IsEnabled() const {
    return !IsSeparator() && (flags & (MF_GRAYED | MF_DISABLED)) == 0;
}

SystemMenu::SystemMenu()
    : m_Items{{MF_STRING, SC_MOVE, "&Move"},
              {MF_SEPARATOR, 0, ""},
              {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"}} {}

bool SystemMenu::AppendMenu(unsigned flags, int id, std::string_view text) {
    if (flags & MF_SEPARATOR) {
        m_Items.push_back({flags, 0, ""});
    } else {
        m_Items.push_back({flags, id, std::string(text)});
    }
    return true;
}

// The result points into m_Items, so a later AppendMenu can leave it dangling.
const MenuItem* SystemMenu::Find(int id) const {
    for (const MenuItem& item : m_Items) {
        // Separators are stored with id 0; skipping them keeps Find(0) from returning one.
        if (!item.IsSeparator() && item.id == id) return &item;
    }
    return nullptr;
}

}  // namespace dlg
