/*
 * Asks for the reason to refuse; an empty one lets the caller go on without a box.
 */
#include "ui/pending_refusal.h"

#include <string>

#include "model/pending_confirmation.h"

bool RefusedWhilePending(dlg::Dialog& owner) {
    const std::string waiting = PendingRefusal();
    if (waiting.empty()) return false;
    owner.MessageBox("Nothing was saved: " + waiting + ".", {}, dlg::MB_OK | dlg::MB_ICONSTOP);
    return true;
}
