// The debug message window: list 1116 collects the trace lines in arrival order.
#pragma once

#include <string_view>

#include "platform/dialog/dialog.h"

class DebugDialog : public dlg::Dialog {
  public:
    DebugDialog();
    // Appends a new last line; the list is not scrolled and nothing is selected.
    void AddLine(std::string_view text);

    // The window has no OK or Cancel of its own: Enter and Escape leave it
    // open for the rest of the run.
    void OnOK() override {}
    void OnCancel() override {}
};
