// What runs the dialogs: real windows or a test's script. One per process.
#pragma once

#include <string_view>

#include "platform/dialog/file_dialog.h"
#include "platform/dialog/message_box.h"

namespace dlg {

class Dialog;

class Backend {
  public:
    virtual ~Backend() = default;

    // Runs a modal dialog whose controls exist and whose OnInitDialog has
    // run; returns when the dialog has ended (dialog.IsEnded()). User actions
    // reach the dialog only through dlg::User; call dlg::PumpPostedMessages
    // (done by dlg::User at loop level) so posted commands run in between.
    virtual void RunModal(Dialog& dialog) = 0;
    // A modeless dialog was created / is being destroyed. Its shown state
    // follows dialog.IsWindowVisible() and the kShown/kEnded changes.
    virtual void ShowModeless(Dialog& dialog) = 0;
    virtual void DestroyModeless(Dialog& dialog) = 0;
    // Draws a shown window now, before the caller goes on with long work on
    // this thread (UpdateWindow). Default: nothing to draw.
    virtual void UpdateWindow(Dialog& /*dialog*/) {}

    // Returns the button chosen; 0 when the box could not be shown.
    virtual int ShowMessageBox(const MessageBoxRequest& request) = 0;
    virtual FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) = 0;
    virtual void Beep(unsigned type) = 0;

    // Something went wrong that the program does not see (an exception
    // caught at a handler, a missing template): tell the developer.
    virtual void ReportFailure(std::string_view what) = 0;
};

// Chooses the backend for the whole process; returns the previous one.
// Null restores the fallback, which shows nothing: modal dialogs end at once
// with -1, boxes answer 0, file dialogs cancel, failures go to stderr.
Backend* UseBackend(Backend* backend);
Backend& CurrentBackend();

// Sets a backend for a scope (tests).
class BackendScope {
  public:
    explicit BackendScope(Backend& backend) : m_Previous(UseBackend(&backend)) {}
    ~BackendScope() { UseBackend(m_Previous); }
    BackendScope(const BackendScope&) = delete;
    BackendScope& operator=(const BackendScope&) = delete;

  private:
    Backend* m_Previous;
};

}  // namespace dlg
