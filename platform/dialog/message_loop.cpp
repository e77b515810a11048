/*
 * Holds posted commands in one queue shared by all dialogs and decides when they may run.
 * ModalScope and HandlerScope record the nesting that PumpPostedMessages checks.
 */
#include "platform/dialog/message_loop.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/dialog/dialog.h"

namespace dlg {

namespace {
struct Posted {
    Dialog* target;
    int id;
    int code;
};

struct Loop {
    Dialog* dialog;
    int baseDepth;  // handler depth at which this loop dispatches
};

struct State {
    std::deque<Posted> queue;
    std::vector<Loop> modal;
    int handlerDepth = 0;
};

State& S() {
    static State state;
    return state;
}
}  // namespace

void PostCommandTo(Dialog& target, int id, int code) {
    S().queue.push_back({&target, id, code});
}

// The queue holds bare pointers, so this must run before the target is destroyed.
void DropPostedFor(const Dialog& target) {
    auto& queue = S().queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](const Posted& p) { return p.target == &target; }),
                queue.end());
}

void PumpPostedMessages() {
    State& s = S();
    // A dialog opened from a handler at depth 1 records 1 as its base, so its loop can dispatch
    // there. A handler inside it raises the depth to 2, and pumping waits until that one returns.
    int base = s.modal.empty() ? 0 : s.modal.back().baseDepth;
    if (s.handlerDepth != base) return;
    while (!s.queue.empty()) {
        if (!s.modal.empty() && s.modal.back().dialog->IsEnded()) return;
        Posted p = s.queue.front();
        // Removed before it is sent, since the handler may pump the same queue from a nested modal
        // loop.
        s.queue.pop_front();
        p.target->SendCommand(p.id, p.code);
    }
}

bool HasPostedMessages() {
    return !S().queue.empty();
}

bool IsBlockedByModal(const Dialog& dialog) {
    const auto& modal = S().modal;
    // Stops short of the last entry, the innermost dialog; a modeless dialog is not in the list
    // and is never blocked.
    for (size_t i = 0; i + 1 < modal.size(); ++i) {
        if (modal[i].dialog == &dialog) return true;
    }
    return false;
}

ModalScope::ModalScope(Dialog& dialog) {
    S().modal.push_back({&dialog, S().handlerDepth});
}
ModalScope::~ModalScope() {
    S().modal.pop_back();
}

HandlerScope::HandlerScope() {
    ++S().handlerDepth;
}
HandlerScope::~HandlerScope() {
    --S().handlerDepth;
}

}  // namespace dlg
