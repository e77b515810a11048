/*
 * Shows dialogs as DialogView windows and waits wherever the caller needs an answer. Impl keeps
 * the views in two places: a stack of pointers to the modal ones, which live in RunModal's own
 * frames, and a map that owns the modeless ones, keyed by the Dialog's address. The top of the
 * stack owns each new window, message box or file dialog, so nesting follows the order of the
 * calls. Whatever opens a window first checks for a QApplication and reports a failure without
 * one.
 */
#include "platform/dialog/qt/qt_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>
#include <QWindow>
#include <iostream>
#include <map>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/qt/dialog_view.h"
#include "platform/dialog/qt/icon_loader.h"
#include "platform/dialog/qt/standard_dialogs.h"

namespace dlg::qt {

struct QtBackend::Impl {
    const ResourceSet* resources = nullptr;
    std::map<int, QIcon> iconCache;
    std::vector<DialogView*> modal;  // running modal loops, innermost last
    std::map<const Dialog*, std::unique_ptr<DialogView>> modeless;
    std::function<void(Dialog&)> modalShown;

    // An id that has no resource is cached as well, as an empty icon, so the bytes are looked up
    // and decoded once per id.
    QIcon Icon(int id) {
        auto cached = iconCache.find(id);
        if (cached != iconCache.end()) return cached->second;
        QIcon icon;
        if (resources != nullptr) {
            auto found = resources->icons.find(id);
            if (found != resources->icons.end()) icon = IconFromBytes(found->second);
        }
        return iconCache[id] = icon;
    }
    IconSource Icons() {
        // The function holds a bare pointer to this Impl and must not be called after the backend
        // is destroyed.
        return [this](int id) { return Icon(id); };
    }
    // The window a new modal window or box is modal to.
    QWidget* Owner() const { return modal.empty() ? nullptr : modal.back()->Window(); }
};

namespace {

constexpr qint64 kExposeWaitMs = 1000;

bool HaveApplication(Backend& backend) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) return true;
    backend.ReportFailure("no QApplication: the Qt dialogs cannot be shown");
    return false;
}

// Deletes windows whose deletion waited for their own event to finish.
void DeleteWaitingWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

QtBackend::QtBackend(const ResourceSet* resources) : m_Impl(std::make_unique<Impl>()) {
    m_Impl->resources = resources;
}

QtBackend::~QtBackend() {
    // The views go while Impl, which their icon function points to, is still whole. Only then are
    // the deferred deletions they may have left carried out, which needs a living application
    // object.
    m_Impl->modeless.clear();
    if (QCoreApplication::instance() != nullptr) DeleteWaitingWindows();
}

void QtBackend::RunModal(Dialog& dialog) {
    if (!HaveApplication(*this)) return;
    DialogView view(dialog, m_Impl->Owner(), m_Impl->Icons());
    QEventLoop loop;
    view.OnEnded([&loop] { loop.quit(); });
    m_Impl->modal.push_back(&view);
    view.SyncShown();
    if (m_Impl->modalShown && !dialog.IsEnded() && !view.Detached()) m_Impl->modalShown(dialog);
    // The dialog can end while it is being shown or in the hook. A quit() before exec() has no
    // effect, so entering the loop then would wait for an end that has already happened.
    if (!dialog.IsEnded() && !view.Detached()) loop.exec(QEventLoop::DialogExec);
    m_Impl->modal.pop_back();
}

void QtBackend::ShowModeless(Dialog& dialog) {
    if (!HaveApplication(*this)) return;
    auto view = std::make_unique<DialogView>(dialog, nullptr, m_Impl->Icons());
    // Owned by the window running modally, if any: shown over it, kept above it.
    view->SetOwner(m_Impl->Owner());
    view->SyncShown();
    // A second call for the same dialog replaces its entry and destroys the earlier view.
    m_Impl->modeless[&dialog] = std::move(view);
}

void QtBackend::DestroyModeless(Dialog& dialog) {
    m_Impl->modeless.erase(&dialog);
}

void QtBackend::UpdateWindow(Dialog& dialog) {
    QWidget* window = nullptr;
    auto found = m_Impl->modeless.find(&dialog);
    if (found != m_Impl->modeless.end()) window = found->second->Window();
    for (DialogView* view : m_Impl->modal) {
        if (&view->Model() == &dialog) window = view->Window();
    }
    if (window == nullptr || !window->isVisible()) return;
    // A new window is drawn once the window system has mapped it: wait for
    // that (briefly, taking no user input), then paint it at once.
    QElapsedTimer waited;
    waited.start();
    // Each round waits at most 10 ms for events, and the loop gives up after a second, so a window
    // that never gets exposed cannot hang the caller.
    while (window->windowHandle() != nullptr && !window->windowHandle()->isExposed() &&
           waited.elapsed() < kExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int QtBackend::ShowMessageBox(const MessageBoxRequest& request) {
    if (!HaveApplication(*this)) return 0;
    return RunMessageBox(request, m_Impl->Owner());
}

FileDialogAnswer QtBackend::ShowFileDialog(const FileDialogRequest& request) {
    if (!HaveApplication(*this)) return {};
    return RunFileDialog(request, m_Impl->Owner());
}

void QtBackend::Beep(unsigned /*type*/) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

void QtBackend::ReportFailure(std::string_view what) {
    std::cerr << what << '\n';
}

void QtBackend::OnModalShown(std::function<void(Dialog&)> hook) {
    m_Impl->modalShown = std::move(hook);
}

}  // namespace dlg::qt
