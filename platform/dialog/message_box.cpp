/*
 * Passes message boxes and beeps to the current backend and holds the one application title that
 * AppMessageBox uses as caption.
 */
#include "platform/dialog/message_box.h"

#include "platform/dialog/backend.h"
#include "platform/dialog/dialog_constants.h"

namespace dlg {

namespace {
std::string& Title() {
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    // AppTitle hands out a reference to this string, which shows later SetAppTitle calls.
    static std::string title = "pmrcfg";
    return title;
}
}  // namespace

int MessageBox(std::string_view text, std::string_view caption, unsigned type) {
    return CurrentBackend().ShowMessageBox({std::string(text), std::string(caption), type});
}

int AppMessageBox(std::string_view text, unsigned type) {
    return MessageBox(text, Title(), type);
}

void SetAppTitle(std::string_view title) {
    Title() = title;
}
const std::string& AppTitle() {
    return Title();
}

void MessageBeep(unsigned type) {
    CurrentBackend().Beep(type);
}

std::vector<int> MessageBoxButtons(unsigned type) {
    // The mask drops icon and other flags, so MB_YESNO | MB_ICONQUESTION still gives Yes and No.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

}  // namespace dlg
