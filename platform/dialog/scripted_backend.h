// The backend of tests: the test answers each modal dialog, message box and
// file dialog as it comes, in order, like a person at the screen would.
//
//   dlg::ScriptedBackend script;
//   dlg::BackendScope scope(script);
//   script.OnDialog(137, [](dlg::Dialog& d) { dlg::User::Click(d, dlg::IDOK); })
//         .OnMessageBox("Address must be up to 6 hex digits", dlg::IDOK);
//   ... drive the program ...
//   EXPECT_THAT(script.Verify(), IsEmpty());
//
// Something shown with no answer queued for it (or with the next answer
// meant for something else) is a failure naming the template id or the
// box's text; the dialog is ended with IDCANCEL, the box answered IDCANCEL
// (its first button when it has none), the file dialog cancelled. Nothing waits.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog/backend.h"

namespace dlg {

class ScriptedBackend : public Backend {
  public:
    using DialogScript = std::function<void(Dialog&)>;
    using BoxMatch = std::function<bool(const MessageBoxRequest&)>;

    // The next modal dialog must be templateId; script acts on it after
    // OnInitDialog. Posted commands run after each action; the dialog must
    // have ended when the script returns.
    ScriptedBackend& OnDialog(int templateId, DialogScript script);
    // The next box must have exactly this text; answer is the button.
    ScriptedBackend& OnMessageBox(std::string text, int answer);
    ScriptedBackend& OnMessageBox(BoxMatch match, int answer, std::string description);
    // The next file dialog is answered with path (OK) or cancelled.
    ScriptedBackend& OnFileOpen(std::string path);
    ScriptedBackend& OnFileSave(std::string path);
    ScriptedBackend& CancelFileDialog();

    // Every failure is also handed to sink at once (a test passes
    // [](const std::string& f) { ADD_FAILURE() << f; }).
    void SetFailureSink(std::function<void(const std::string&)> sink);
    const std::vector<std::string>& Failures() const { return m_Failures; }
    // The failures plus one for each answer never used.
    std::vector<std::string> Verify() const;
    int Pending() const { return static_cast<int>(m_Queue.size()); }

    // What was shown, in order.
    struct Shown {
        enum class Kind { kDialog, kMessageBox, kFileOpen, kFileSave, kModeless, kBeep };
        Kind kind = Kind::kDialog;
        int templateId = 0;        // dialogs
        std::string caption{};     // dialogs and boxes
        std::string text{};        // boxes
        unsigned type = 0;         // boxes and beeps
        FileDialogRequest file{};  // file dialogs
        int answer = 0;            // boxes: the button; dialogs: the result
    };
    const std::vector<Shown>& Record() const { return m_Record; }
    std::vector<std::string> MessageBoxTexts() const;
    int Beeps() const;

    // Backend.
    void RunModal(Dialog& dialog) override;
    void ShowModeless(Dialog& dialog) override;
    void DestroyModeless(Dialog& dialog) override;
    int ShowMessageBox(const MessageBoxRequest& request) override;
    FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) override;
    void Beep(unsigned type) override;
    void ReportFailure(std::string_view what) override;

  private:
    struct Answer {
        enum class Kind { kDialog, kMessageBox, kFileOpen, kFileSave, kFileCancel };
        Kind kind = Kind::kDialog;
        int templateId = 0;
        DialogScript script;
        BoxMatch match;
        std::string description;
        int button = 0;
        std::string path;
    };
    static std::string Describe(const Answer& answer);

    std::deque<Answer> m_Queue;
    std::vector<std::string> m_Failures;
    std::vector<Shown> m_Record;
    std::function<void(const std::string&)> m_Sink;
};

}  // namespace dlg
