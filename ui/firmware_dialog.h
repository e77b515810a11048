// The firmware download's progress window: "Downloading Firmware..." until
// the outcome line is put in and OK is enabled. Modeless; one per download.
#pragma once

#include <memory>
#include <string_view>

#include "model/adapter.h"
#include "platform/dialog/dialog.h"

class FirmwareDialog : public dlg::Dialog {
  public:
    FirmwareDialog();

    // Puts the outcome into label 1042 and enables OK.
    void SetResult(std::string_view text);
};

// Asks for an image file and sends it to the adapter. A new progress window
// is shown, and drawn, before the file is read; it stays open with the
// outcome. Nothing (no window, no request) when the file dialog is cancelled.
std::unique_ptr<FirmwareDialog> DownloadFirmware(Adapter& adapter);
