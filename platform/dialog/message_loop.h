// The thread's message loop as the dialogs see it: posted commands wait in
// one queue, in order, until a loop takes them; modal loops nest.
#pragma once

namespace dlg {

class Dialog;

// Queues a WM_COMMAND for target.
void PostCommandTo(Dialog& target, int id, int code);
// Drops what was posted to a dialog whose window goes away.
void DropPostedFor(const Dialog& target);
// Runs the posted commands in order, also those posted meanwhile, until the
// queue is empty or the innermost modal dialog has ended. Does nothing while
// a handler of the current loop is running.
void PumpPostedMessages();
bool HasPostedMessages();

// The modal dialogs running, innermost last; user actions reach only the
// innermost one (its owner is disabled while it runs) and modeless windows.
bool IsBlockedByModal(const Dialog& dialog);

// Marks a running modal loop (Dialog::DoModal) and a running handler.
class ModalScope {
  public:
    explicit ModalScope(Dialog& dialog);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

class HandlerScope {
  public:
    HandlerScope();
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};

}  // namespace dlg
