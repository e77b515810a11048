// A dialog's system menu: the default items and those the program appends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dlg {

struct MenuItem {
    unsigned flags = 0;  // MF_STRING, MF_SEPARATOR, MF_GRAYED ...
    int id = 0;
    std::string text;

    bool IsSeparator() const;
    bool IsEnabled() const;
};

class SystemMenu {
  public:
    // The items of a dialog with a modal frame: Move, separator, Close.
    SystemMenu();

    // MF_SEPARATOR, or MF_STRING with a command id and its text.
    bool AppendMenu(unsigned flags, int id = 0, std::string_view text = {});
    const std::vector<MenuItem>& Items() const { return m_Items; }
    const MenuItem* Find(int id) const;

  private:
    std::vector<MenuItem> m_Items;
};

}  // namespace dlg
