// Message boxes and the message beep, shown through the backend in use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dlg {

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned type = 0;  // MB_OK ... | MB_ICON... | MB_TOPMOST
};

// Returns the button chosen (IDOK, IDCANCEL, IDYES, IDNO ...), 0 on failure.
int MessageBox(std::string_view text, std::string_view caption = {}, unsigned type = 0);
// A box titled with the application's title (the framework's own messages).
int AppMessageBox(std::string_view text, unsigned type = 0);
void SetAppTitle(std::string_view title);
const std::string& AppTitle();

// MessageBeep(MB_ICONEXCLAMATION) and friends.
void MessageBeep(unsigned type);

// The buttons of a box type, in the order they are shown.
std::vector<int> MessageBoxButtons(unsigned type);

}  // namespace dlg
