/*
 * Reads recorded change sets back from the hive, limits how many are kept, undoes them and
 * confirms pending ones. AddHistoryCommands registers five commands that fill one shared Options,
 * and each callback hands it to one function whose return value becomes the exit code. A function
 * that writes takes the write lock first and holds it until it returns; plain reads and rollback
 * --check go without it. With --json each command prints a single document in place of its text
 * lines.
 */
#include "pmrctl/history_commands.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/adapter_table.h"
#include "model/change_text.h"
#include "model/config_rollback.h"
#include "model/registry_paths.h"
#include "platform/registry/history.h"
#include "pmrctl/command_support.h"
#include "pmrctl/write_lock.h"

namespace pmrctl {

namespace {

using nlohmann::json;

// Exit code of rollback --check when at least one value would be written, so that a script can
// tell it from 0, nothing to do.
constexpr int kWouldChange = 3;

// One instance serves all the commands here, so a field such as id or wait is filled by whichever
// command was given and the rest keep these defaults.
struct Options {
    std::string adapter;
    size_t count = 20;
    int64_t id = 0;
    // 0 means --sets was not given; the option's range starts at 1, so the two cannot be confused.
    int64_t keepSets = 0;
    // The mark for "not given" has to be negative here, because 0 is a real setting: no age limit.
    int64_t keepDays = -1;
    bool check = false;
    bool diff = false;
    bool json = false;
    double wait = 0;
};

// Adds the hive's own error text in parentheses when there is one; without it the message ends at
// the status text.
int HiveFailed(const std::string& what, reg::Status status) {
    const std::string detail = reg::LastHiveError();
    return Fail(what + ": " + reg::StatusText(status) +
                (detail.empty() ? "" : " (" + detail + ")"));
}

// An absent image becomes null. A key has no data, so a present one gives just {"present": true}.
// A value's bytes become two lowercase digits each, so 01 ff is written as "01ff".
json ImageJson(const reg::ValueImage& image, bool key) {
    if (!image.present) return nullptr;
    if (key) return json{{"present", true}};
    std::string hex;
    // Two hexadecimal digits and the terminating null.
    char digits[3];
    for (std::byte b : image.data) {
        std::snprintf(digits, sizeof digits, "%02x", unsigned(b));
        hex += digits;
    }
    return json{{"type", image.type}, {"data", hex}, {"text", ImageText(image, false)}};
}

// List passes values=false to keep its document short; Show passes true and gets the before and
// after images as well.
json SetJson(const reg::ChangeSet& set, bool values) {
    json out{{"id", set.id},
             {"time", TimeText(set.time)},
             {"uid", set.uid},
             {"user", set.user},
             {"program", set.program},
             {"command", set.command},
             {"state", reg::SetStateText(set.state)},
             {"summary", SetSummary(set)}};
    // These four members are left out when zero, so a reader of the document must take a missing
    // one as "none".
    if (set.confirmBy) out["confirm_by"] = TimeText(set.confirmBy);
    if (set.waiter) out["waiter"] = set.waiter;
    if (set.undoes) out["undoes"] = set.undoes;
    if (set.undoneBy) out["undone_by"] = set.undoneBy;
    if (!values) return out;
    json list = json::array();
    // An entry without a name stands for the key itself: its name is null and its images say just
    // whether the key was present.
    for (const reg::ChangedValue& value : set.values) {
        list.push_back({{"key", value.key},
                        {"name", value.name ? json(*value.name) : json(nullptr)},
                        {"adapter", AdapterOfKey(value.key)},
                        {"before", ImageJson(value.before, !value.name)},
                        {"after", ImageJson(value.after, !value.name)}});
    }
    out["values"] = list;
    return out;
}

// An adapter name is turned into its key path, which narrows the listing; with no name the prefix
// stays empty and sets of every key are asked for. A name that does not parse fails before the
// hive is read.
int List(const Options& options) {
    std::string prefix;
    if (!options.adapter.empty()) {
        const auto name = ParseAdapterName(options.adapter);
        if (!name) return Fail("not an adapter name: \"" + options.adapter + "\" (BusXSlotY)");
        prefix = AdapterKeyPath(name->bus, name->slot);
    }
    std::vector<reg::ChangeSet> sets;
    // A zero status is success, so the branch is entered on failure alone. The same test is used
    // for the other hive calls here.
    if (reg::Status status = reg::ListChangeSets(options.count, prefix, sets, true))
        return HiveFailed("cannot read the history", status);
    if (options.json) {
        json list = json::array();
        for (const reg::ChangeSet& set : sets) list.push_back(SetJson(set, false));
        Print({{"change_sets", list}});
        return 0;
    }
    for (const reg::ChangeSet& set : sets) std::cout << EscapeControls(SetLine(set)) << "\n";
    return 0;
}

// An id that is not in the history gets its own message, apart from a hive that cannot be read.
int Show(const Options& options) {
    reg::ChangeSet set;
    if (reg::Status status = reg::ReadChangeSet(options.id, set)) {
        if (status == reg::kFileNotFound)
            return Fail("there is no change set " + std::to_string(options.id) + " in the history");
        return HiveFailed("cannot read the history", status);
    }
    if (options.json) {
        Print(SetJson(set, true));
        return 0;
    }
    std::cout << "change set " << set.id << StateNote(set) << "\n"
              << "time     " << TimeText(set.time) << "\n"
              << "user     " << set.user << " (uid " << set.uid << ")\n"
              << "program  " << set.program << "\n"
              << "command  " << EscapeControls(set.command) << "\n";
    for (const reg::ChangedValue& value : set.values)
        std::cout << "  " << EscapeControls(ChangeLine(value)) << "\n";
    return 0;
}

// Without --sets or --days this just reports the limit and takes no lock. Otherwise the stored
// limit is read, the given fields are replaced and the whole is written back: keep --days 30 on a
// limit of 1000 sets stores 1000 sets and 30 days.
int Keep(const Options& options) {
    // A change reads the limit under the lock, so it keeps what another writer set.
    const bool change = options.keepSets > 0 || options.keepDays >= 0;
    std::unique_ptr<instance::SingleInstance> lock;
    if (change && !(lock = TakeWriteLock(options.wait, WhilePending::kProceed))) return 1;
    reg::HistoryLimit limit;
    if (reg::Status status = reg::ReadHistoryLimit(limit))
        return HiveFailed("cannot read the history", status);
    if (options.keepSets > 0) limit.sets = options.keepSets;
    if (options.keepDays >= 0) limit.days = options.keepDays;
    if (change) {
        if (reg::Status status = reg::WriteHistoryLimit(limit))
            return HiveFailed("the hive did not take the limit", status);
    }
    if (options.json) {
        Print({{"sets", limit.sets}, {"days", limit.days}});
        return 0;
    }
    std::cout << "The history keeps the last " << limit.sets << " change sets";
    if (limit.days > 0) std::cout << " and none older than " << limit.days << " days";
    std::cout << ".\n";
    return 0;
}

void PrintDiff(const std::vector<reg::ChangedValue>& differences) {
    // A rollback writes each value back: now -> then.
    for (const reg::ChangedValue& value : differences) {
        // The images go in swapped, the recorded "after" in the place of "before", so the line
        // reads in the direction of the rollback.
        reg::ChangedValue shown{value.key, value.name, value.after, value.before};
        std::cout << EscapeControls(ChangeLine(shown)) << "\n";
    }
}

// Plans first, then writes. A refused plan ends the command with nothing written, and --check
// stops after the plan and answers through the exit code.
int Rollback(const Options& options) {
    // Declared at function scope so that the lock covers both the plan and the write; released in
    // between, another writer could change the values the plan was made from. With --check it
    // stays null.
    std::unique_ptr<instance::SingleInstance> lock;
    if (!options.check && !(lock = TakeWriteLock(options.wait, WhilePending::kProceed))) return 1;
    const RollbackPlan plan = PlanRollback(options.id);
    if (!plan.ok()) return Fail("cannot roll back: " + plan.refusal);
    const std::vector<reg::ChangedValue> differences = plan.Differences();
    // The same swapped lines as PrintDiff prints, collected whether or not --diff was given, since
    // the JSON document carries them.
    json lines = json::array();
    for (const reg::ChangedValue& value : differences)
        lines.push_back(ChangeLine({value.key, value.name, value.after, value.before}));
    // change_set starts as null and gets a number further down if the rollback was itself
    // recorded; after --check it is still null.
    json result{{"rolled_back", options.id},
                {"check", options.check},
                {"change_set", nullptr},
                {"changes", lines}};
    if (options.check) {
        if (options.json)
            Print(result);
        else if (options.diff)
            PrintDiff(differences);
        return differences.empty() ? 0 : kWouldChange;
    }
    const RollbackOutcome outcome = RollBack(plan);
    if (!outcome.ok()) return Fail(outcome.failure);
    if (outcome.recorded) result["change_set"] = outcome.recorded;
    // Has to come before Print: it is handed the document as well as the refusals and may add an
    // "error" member to it.
    const int exitCode = DriverOutcome(outcome.driverRefusals, result);
    if (options.json) {
        Print(result);
        return exitCode;
    }
    if (options.diff) PrintDiff(differences);
    std::cout << "Rolled back to before change set " << options.id;
    if (outcome.recorded) std::cout << " (recorded as change set " << outcome.recorded << ")";
    std::cout << ".\n";
    return exitCode;
}

// The pending sets are read before they are confirmed, because their ids are needed for the output
// afterwards; the lock keeps the two steps together. With nothing pending the hive is not written
// and the exit code is still 0.
int Confirm(const Options& options) {
    const auto lock = TakeWriteLock(options.wait, WhilePending::kProceed);
    if (!lock) return 1;
    std::vector<reg::ChangeSet> pending;
    if (reg::Status status = reg::PendingChangeSets(pending))
        return HiveFailed("cannot read the history", status);
    if (!pending.empty())
        if (reg::Status status = reg::ConfirmPending())
            return HiveFailed("the hive did not take the confirmation", status);
    std::vector<int64_t> ids;
    for (const reg::ChangeSet& set : pending) ids.push_back(set.id);
    if (options.json) {
        Print({{"confirmed", ids}});
        return 0;
    }
    if (ids.empty()) std::cout << "No change waits for confirmation.\n";
    for (int64_t id : ids) std::cout << "Change set " << id << " is confirmed.\n";
    return 0;
}

}  // namespace

// The callbacks run later, during the parse, so they share ownership of the options. They hold
// exitCode by reference, and the caller must keep it alive until then.
void AddHistoryCommands(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<Options>();
    auto* history = app.add_subcommand(
        "history", "The change sets recorded, newest first (one adapter's with ADAPTER)");
    history->add_option("ADAPTER", options->adapter, "BusXSlotY (default: every change set)");
    history->add_option("-n", options->count, "Show at most N change sets (default 20, 0: all)")
        ->type_name("N");
    history->add_flag("--json", options->json, "Print {\"change_sets\": [...]} as JSON");
    history->callback([options, history, &exitCode] {
        // CLI11 runs this callback for "history show 5" too. Without the test the list would be
        // printed besides the set asked for.
        if (history->get_subcommands().empty()) exitCode = List(*options);
    });

    auto* show = history->add_subcommand("show", "One change set with its values before and after");
    show->add_option("ID", options->id, "The change set")->required();
    show->add_flag("--json", options->json, "Print the change set as JSON");
    show->callback([options, &exitCode] { exitCode = Show(*options); });

    auto* keep = history->add_subcommand("keep", "Show or set how much history is kept");
    // The lower bound of 1 is what lets Keep read 0 as "not given"; the bound of 0 on --days does
    // the same for -1.
    keep->add_option("--sets", options->keepSets, "Keep the last N change sets (default 1000)")
        ->type_name("N")
        ->check(CLI::Range(int64_t{1}, int64_t{1000000}));
    keep->add_option("--days", options->keepDays, "Keep none older than DAYS (0: no age limit)")
        ->type_name("DAYS")
        ->check(CLI::Range(int64_t{0}, int64_t{36500}));
    keep->add_flag("--json", options->json, "Print {\"sets\", \"days\"} as JSON");
    keep->add_option("--wait", options->wait, "Wait up to SECONDS for the lock")
        ->type_name("SECONDS");
    keep->callback([options, &exitCode] { exitCode = Keep(*options); });

    auto* rollback = app.add_subcommand(
        "rollback", "Bring the configuration back to what it was before change set ID");
    rollback->add_option("ID", options->id, "The first change set undone")->required();
    rollback->add_flag("--check", options->check,
                       "Change nothing; exit 3 when the rollback would change something");
    rollback->add_flag("--diff", options->diff, "Print each value it changes (now -> then)");
    rollback->add_flag("--json", options->json,
                       "Print what was (with --check: would be) rolled back as JSON");
    AddWaitOption(*rollback, options->wait);
    rollback->callback([options, &exitCode] { exitCode = Rollback(*options); });

    auto* confirm = app.add_subcommand(
        "confirm", "Keep the change waiting for confirmation (--confirm-within)");
    confirm->add_flag("--json", options->json, "Print {\"confirmed\": [ids]} as JSON");
    confirm->add_option("--wait", options->wait, "Wait up to SECONDS for the lock")
        ->type_name("SECONDS");
    confirm->callback([options, &exitCode] { exitCode = Confirm(*options); });
}

}  // namespace pmrctl
