// The dialogs as real windows (Qt Widgets). Needs a QApplication (see
// qt_application.h); the program installs it with dlg::UseBackend.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/dialog/backend.h"
#include "platform/dialog/dialog_template.h"

namespace dlg::qt {

class QtBackend : public Backend {
  public:
    // Window and icon-control icons come from resources (may be null: no icons).
    explicit QtBackend(const ResourceSet* resources = nullptr);
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    void RunModal(Dialog& dialog) override;
    void ShowModeless(Dialog& dialog) override;
    void DestroyModeless(Dialog& dialog) override;
    void UpdateWindow(Dialog& dialog) override;
    int ShowMessageBox(const MessageBoxRequest& request) override;
    FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) override;
    void Beep(unsigned type) override;
    void ReportFailure(std::string_view what) override;

    // Called each time a modal dialog's window has been shown, before its
    // loop waits for the user: tests act from here, screenshots are taken.
    void OnModalShown(std::function<void(Dialog&)> hook);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace dlg::qt
