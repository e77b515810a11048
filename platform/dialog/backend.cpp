#include "platform/dialog/backend.h"

#include <cstdio>
#include <string>

#include "platform/dialog/dialog.h"

namespace dlg {

namespace {
// Shows nothing: what a program sees when no window system was chosen.
class NoWindows : public Backend {
  public:
    void RunModal(Dialog& dialog) override {
        ReportFailure("no dialog backend: dialog " + std::to_string(dialog.TemplateId()) +
                      " not shown");
        // RunModal may return only once the dialog has ended, so it is ended here with -1 as its
        // result.
        dialog.EndDialog(-1);
    }
    void ShowModeless(Dialog&) override {}
    void DestroyModeless(Dialog&) override {}
    int ShowMessageBox(const MessageBoxRequest& request) override {
        ReportFailure("no dialog backend: message box \"" + request.text + "\" not shown");
        return 0;
    }
    FileDialogAnswer ShowFileDialog(const FileDialogRequest&) override { return {}; }
    void Beep(unsigned) override {}
    void ReportFailure(std::string_view what) override {
        std::fprintf(stderr, "dialog: %.*s\n", static_cast<int>(what.size()), what.data());
    }
};

// A function-local static is ready even when another file's static initializer asks for it first.
Backend*& Current() {
    static Backend* backend = nullptr;
    return backend;
}
}  // namespace

Backend* UseBackend(Backend* backend) {
    Backend* previous = Current();
    Current() = backend;
    return previous;
}

Backend& CurrentBackend() {
    static NoWindows fallback;
    Backend* backend = Current();
    return backend != nullptr ? *backend : fallback;
}

}  // namespace dlg
