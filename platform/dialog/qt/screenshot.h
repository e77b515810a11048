// Pictures of dialog windows, for the documentation.
#pragma once

#include <string>

namespace dlg {
class Dialog;
}

namespace dlg::qt {

// Saves the window of a dialog shown by the Qt backend as a PNG file.
// False when the dialog has no window or the file could not be written.
bool SaveScreenshot(const Dialog& dialog, const std::string& path);

}  // namespace dlg::qt
