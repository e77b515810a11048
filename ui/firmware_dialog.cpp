/*
 * Asks for a firmware image, opens a progress window and runs the download on the calling thread,
 * so the window returned already shows the outcome.
 */
#include "ui/firmware_dialog.h"

#include <string>

#include "driver/firmware.h"
#include "platform/dialog/file_dialog.h"
#include "resources/resource.h"

namespace {

constexpr const char* kFirmwareFilter = "Firmware|*.awc;*.prg;*.dwc||";

}  // namespace

FirmwareDialog::FirmwareDialog() : dlg::Dialog(IDD_FIRMWARE) {}

void FirmwareDialog::SetResult(std::string_view text) {
    SetDlgItemText(IDC_FIRMWARE_RESULT, text);
    if (dlg::Control* ok = GetDlgItem(dlg::IDOK)) ok->EnableWindow(true);
}

std::unique_ptr<FirmwareDialog> DownloadFirmware(Adapter& adapter) {
    dlg::FileDialog files(true, "", "",
                          dlg::OFN_FILEMUSTEXIST | dlg::OFN_HIDEREADONLY | dlg::OFN_OVERWRITEPROMPT,
                          kFirmwareFilter);
    if (files.DoModal() != dlg::IDOK) return nullptr;
    const std::string path = files.GetPathName();

    auto window = std::make_unique<FirmwareDialog>();
    // Nothing has been sent to the adapter yet, so a window that cannot be created ends the
    // request here.
    if (!window->Create()) return nullptr;
    // The first state is on the screen before the download blocks the thread.
    window->UpdateWindow();
    // Returns only when the download is over; this also enables OK.
    window->SetResult(driver::DownloadFirmwareFile(adapter.Device(), path));
    return window;
}
