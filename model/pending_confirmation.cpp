/*
 * Enforces the time limit on changes that await confirmation. Each function reads the pending
 * change sets afresh from the registry history and speaks of the first one. An overdue set leads
 * to a rollback planned from that first set, and the outcome comes back as text whether or not it
 * succeeded.
 */
#include "model/pending_confirmation.h"

#include <vector>

#include "model/change_text.h"
#include "model/config_rollback.h"
#include "platform/registry/history.h"

namespace {

std::vector<reg::ChangeSet> Pending() {
    std::vector<reg::ChangeSet> sets;
    reg::PendingChangeSets(sets);
    return sets;
}

}  // namespace

std::optional<std::string> RollBackOverdue(int64_t now) {
    const std::vector<reg::ChangeSet> pending = Pending();
    bool overdue = false;
    // A set is already overdue at the very moment of its deadline, and one such set is enough.
    for (const reg::ChangeSet& set : pending) overdue = overdue || set.confirmBy <= now;
    if (!overdue) return std::nullopt;
    // The list cannot be empty here, since overdue becomes true only inside the loop.
    const reg::ChangeSet& first = pending.front();
    const std::string what = "change set " + std::to_string(first.id) + " was not confirmed by " +
                             TimeText(first.confirmBy);
    const RollbackOutcome outcome = RollBack(PlanRollback(first.id));
    if (!outcome.ok())
        return what + ", but cannot be rolled back: " + outcome.failure +
               " (pmrctl confirm keeps it)";
    return what + ": rolled back" +
           (outcome.recorded ? " (change set " + std::to_string(outcome.recorded) + ")" : "");
}

std::string PendingRefusal() {
    const std::vector<reg::ChangeSet> pending = Pending();
    if (pending.empty()) return "";
    return "change set " + std::to_string(pending.front().id) + " waits for confirmation until " +
           TimeText(pending.front().confirmBy) +
           ": run pmrctl confirm to keep it, or let it roll back, before changing more";
}

int64_t PendingDeadline() {
    const std::vector<reg::ChangeSet> pending = Pending();
    return pending.empty() ? 0 : pending.front().confirmBy;
}
