// Bringing the configuration back to what it was before a change set: the
// set and every later one undone, through the adapters' save so that the
// driver hears the unbinds, binds, LUN removals and rescan a save would send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/adapter.h"
#include "platform/registry/history.h"

struct RollbackPlan {
    int64_t first = 0;
    std::string refusal;  // empty: the rollback can be made
    // Each value the sets touched: `before` what the rollback restores,
    // `after` what the hive holds now.
    std::vector<reg::ChangedValue> values;
    bool ok() const { return refusal.empty(); }
    // The values the rollback would change.
    std::vector<reg::ChangedValue> Differences() const;
};

// Refused, with the reason, when there is no such set, it was undone
// already, or a value it or a later set wrote was changed outside the
// history since.
RollbackPlan PlanRollback(int64_t first);

struct RollbackOutcome {
    std::string failure;                        // empty: stored
    int64_t recorded = 0;                       // the change set of the rollback itself
    std::vector<DriverRefusal> driverRefusals;  // each named with its adapter
    bool ok() const { return failure.empty(); }
};

// Carries out a plan in one save, recorded (while changes are recorded) as a
// change set that undoes `plan.first` on.
RollbackOutcome RollBack(const RollbackPlan& plan);
