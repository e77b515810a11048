/*
 * Plays the user's part from a queue of prepared answers. The On... calls and CancelFileDialog
 * append to it and return the backend for chaining; each modal dialog, message box or file dialog
 * then looks only at the front. An answer that does not fit stays queued, a failure is reported
 * and the caller gets a default result, so answers must be queued in the order the program asks.
 * m_Record keeps what was shown and m_Failures what went wrong, and Verify adds the answers left
 * over.
 */
#include "platform/dialog/scripted_backend.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_constants.h"
#include "platform/dialog/message_loop.h"

namespace dlg {

namespace {
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string DialogName(const Dialog& dialog) {
    return "dialog " + std::to_string(dialog.TemplateId()) + " " + Quoted(dialog.GetWindowText());
}
}  // namespace

ScriptedBackend& ScriptedBackend::OnDialog(int templateId, DialogScript script) {
    Answer answer;
    answer.kind = Answer::Kind::kDialog;
    answer.templateId = templateId;
    answer.script = std::move(script);
    m_Queue.push_back(std::move(answer));
    return *this;
}

ScriptedBackend& ScriptedBackend::OnMessageBox(std::string text, int answer) {
    std::string description = "message box " + Quoted(text);
    // The whole text must be equal. The lambda keeps its own copy, since it runs long after this
    // call.
    return OnMessageBox([text](const MessageBoxRequest& box) { return box.text == text; }, answer,
                        std::move(description));
}

ScriptedBackend& ScriptedBackend::OnMessageBox(BoxMatch match, int answer,
                                               std::string description) {
    // A match function cannot be printed, so the description stands for it in failure messages.
    // Whether the box has the button is checked when it is shown, as its type is known only then.
    Answer a;
    a.kind = Answer::Kind::kMessageBox;
    a.match = std::move(match);
    a.button = answer;
    a.description = std::move(description);
    m_Queue.push_back(std::move(a));
    return *this;
}

ScriptedBackend& ScriptedBackend::OnFileOpen(std::string path) {
    Answer a;
    a.kind = Answer::Kind::kFileOpen;
    a.path = std::move(path);
    m_Queue.push_back(std::move(a));
    return *this;
}

ScriptedBackend& ScriptedBackend::OnFileSave(std::string path) {
    Answer a;
    a.kind = Answer::Kind::kFileSave;
    a.path = std::move(path);
    m_Queue.push_back(std::move(a));
    return *this;
}

ScriptedBackend& ScriptedBackend::CancelFileDialog() {
    Answer a;
    // Fits an open and a save dialog alike.
    a.kind = Answer::Kind::kFileCancel;
    m_Queue.push_back(std::move(a));
    return *this;
}

void ScriptedBackend::SetFailureSink(std::function<void(const std::string&)> sink) {
    m_Sink = std::move(sink);
}

std::string ScriptedBackend::Describe(const Answer& answer) {
    switch (answer.kind) {
        case Answer::Kind::kDialog:
            return "dialog " + std::to_string(answer.templateId);
        case Answer::Kind::kMessageBox:
            return answer.description;
        case Answer::Kind::kFileOpen:
            return "file-open dialog answered " + Quoted(answer.path);
        case Answer::Kind::kFileSave:
            return "file-save dialog answered " + Quoted(answer.path);
        case Answer::Kind::kFileCancel:
            return "file dialog cancelled";
    }
    return {};
}

std::vector<std::string> ScriptedBackend::Verify() const {
    // Nothing is cleared, so asking again gives the same list. An empty list means that all
    // answers were used and no failure was reported.
    std::vector<std::string> all = m_Failures;
    for (const Answer& answer : m_Queue) all.push_back("answer never used: " + Describe(answer));
    return all;
}

std::vector<std::string> ScriptedBackend::MessageBoxTexts() const {
    std::vector<std::string> texts;
    for (const Shown& shown : m_Record) {
        if (shown.kind == Shown::Kind::kMessageBox) texts.push_back(shown.text);
    }
    return texts;
}

int ScriptedBackend::Beeps() const {
    return static_cast<int>(std::count_if(m_Record.begin(), m_Record.end(), [](const Shown& s) {
        return s.kind == Shown::Kind::kBeep;
    }));
}

void ScriptedBackend::RunModal(Dialog& dialog) {
    // An index, not a reference: the script may open further dialogs or boxes, and their records
    // can move the stored elements.
    size_t at = m_Record.size();
    m_Record.push_back({.kind = Shown::Kind::kDialog,
                        .templateId = dialog.TemplateId(),
                        .caption = dialog.GetWindowText()});
    if (m_Queue.empty() || m_Queue.front().kind != Answer::Kind::kDialog ||
        m_Queue.front().templateId != dialog.TemplateId()) {
        std::string next = m_Queue.empty() ? "nothing" : Describe(m_Queue.front());
        ReportFailure("unexpected " + DialogName(dialog) + " (the script expected " + next + ")");
        // The dialog must be ended here, because no script will do it and the caller expects a
        // result.
        dialog.EndDialog(IDCANCEL);
        m_Record[at].answer = IDCANCEL;
        return;
    }
    // The answer leaves the queue before its script runs. A message box opened by the script looks
    // at the front too and would otherwise find this dialog's answer there.
    DialogScript script = std::move(m_Queue.front().script);
    m_Queue.pop_front();
    try {
        if (script) script(dialog);
    } catch (const std::exception& e) {
        // An exception becomes a failure and does not reach the caller of RunModal, so the dialog
        // is still closed and its result recorded below.
        ReportFailure("the script of " + DialogName(dialog) + " threw: " + e.what());
    } catch (...) {
        ReportFailure("the script of " + DialogName(dialog) + " threw");
    }
    // Messages the script posted are delivered before the check, so a dialog that one of them ends
    // counts as closed.
    PumpPostedMessages();
    if (!dialog.IsEnded()) {
        ReportFailure(DialogName(dialog) + " is still open after its script; cancelled");
        dialog.EndDialog(IDCANCEL);
    }
    m_Record[at].answer = dialog.Result();
}

void ScriptedBackend::ShowModeless(Dialog& dialog) {
    // A modeless dialog is only recorded: it takes no answer from the queue and runs no script.
    m_Record.push_back({.kind = Shown::Kind::kModeless,
                        .templateId = dialog.TemplateId(),
                        .caption = dialog.GetWindowText()});
}

void ScriptedBackend::DestroyModeless(Dialog&) {}

int ScriptedBackend::ShowMessageBox(const MessageBoxRequest& request) {
    std::vector<int> buttons = MessageBoxButtons(request.type);
    // Cancel if the box has it, otherwise its first button. This relies on MessageBoxButtons
    // giving at least one.
    int fallback = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end()
                       ? IDCANCEL
                       : buttons.front();
    // Recorded with the fallback, so the early returns below leave the right answer in place; only
    // a fitting one overwrites it.
    m_Record.push_back({.kind = Shown::Kind::kMessageBox,
                        .caption = request.caption,
                        .text = request.text,
                        .type = request.type,
                        .answer = fallback});
    size_t at = m_Record.size() - 1;
    // An empty match function fits no box; calling it would throw, so it is tested first.
    if (m_Queue.empty() || m_Queue.front().kind != Answer::Kind::kMessageBox ||
        !m_Queue.front().match || !m_Queue.front().match(request)) {
        std::string next = m_Queue.empty() ? "nothing" : Describe(m_Queue.front());
        ReportFailure("unexpected message box " + Quoted(request.text) + " (the script expected " +
                      next + ")");
        return fallback;
    }
    int answer = m_Queue.front().button;
    // From here the answer is used up, even if the box turns out to lack the button: IDYES queued
    // for a box with only OK is reported and not tried again.
    m_Queue.pop_front();
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
        ReportFailure("message box " + Quoted(request.text) + " has no button " +
                      std::to_string(answer));
        return fallback;
    }
    m_Record[at].answer = answer;
    return answer;
}

FileDialogAnswer ScriptedBackend::ShowFileDialog(const FileDialogRequest& request) {
    m_Record.push_back(
        {.kind = request.open ? Shown::Kind::kFileOpen : Shown::Kind::kFileSave, .file = request});
    const char* what = request.open ? "file-open dialog" : "file-save dialog";
    Answer::Kind wanted = request.open ? Answer::Kind::kFileOpen : Answer::Kind::kFileSave;
    // A queued cancel fits either kind of dialog; a path must have been queued for the same kind.
    if (m_Queue.empty() ||
        (m_Queue.front().kind != wanted && m_Queue.front().kind != Answer::Kind::kFileCancel)) {
        std::string next = m_Queue.empty() ? "nothing" : Describe(m_Queue.front());
        ReportFailure(std::string("unexpected ") + what + " " + Quoted(request.filterText) +
                      " (the script expected " + next + ")");
        return {};
    }
    Answer answer = std::move(m_Queue.front());
    m_Queue.pop_front();
    if (answer.kind == Answer::Kind::kFileCancel) return {};
    std::error_code error;
    // The overload with an error code does not throw: a path that cannot be examined counts as
    // missing.
    if ((request.flags & OFN_FILEMUSTEXIST) && !std::filesystem::exists(answer.path, error)) {
        ReportFailure(std::string(what) + " must pick an existing file: " + Quoted(answer.path));
        return {};
    }
    // The last record is still this dialog's, as nothing has been added since. Cancelled or failed
    // dialogs leave the answer unset.
    m_Record.back().answer = IDOK;
    return {true, answer.path};
}

void ScriptedBackend::Beep(unsigned type) {
    m_Record.push_back({.kind = Shown::Kind::kBeep, .type = type});
}

void ScriptedBackend::ReportFailure(std::string_view what) {
    // The text is copied first, since the view may not outlive the call, and the sink is then
    // handed the stored copy.
    m_Failures.emplace_back(what);
    if (m_Sink) m_Sink(m_Failures.back());
}

}  // namespace dlg
