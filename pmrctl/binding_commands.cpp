/*
 * Registers the three target-binding subcommands and carries them all out through one function.
 * Each command parses its operands into its own options, checks the port name, and then under the
 * write lock loads the adapter, queues one edit on it and saves. Only a save that succeeds gets as
 * far as printing the bindings and what the driver said of them, so an edit that is refused leaves
 * the registry as it was.
 */
#include "pmrctl/binding_commands.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/wwn.h"
#include "model/mapping_edit.h"
#include "pmrctl/command_support.h"
#include "pmrctl/number_arguments.h"
#include "pmrctl/write_lock.h"

namespace pmrctl {

namespace {

// One instance serves one subcommand. A field keeps its default when that command does not
// register the option, so unbind leaves scsiId at -1 and never reads it.
struct Options {
    std::string adapter;
    std::string wwpn;
    int scsiId = -1;
    bool force = false;
    double wait = 0;
    bool json = false;
};

enum class Action { kBind, kUnbind, kRebind };

// The bindings after a save and what the driver said of it: the exit code.
int PrintBindings(Adapter& adapter, const Options& options) {
    nlohmann::json bindings = nlohmann::json::array();
    for (const TargetBinding& binding : adapter.Mapping().Bindings()) {
        const std::string text = driver::FormatWwn(binding.wwn);
        // NodePresence gives text whose first character is NUL when there is nothing to report,
        // and that counts as absent.
        bindings.push_back({{"wwpn", text},
                            {"scsi_id", binding.scsiId},
                            {"present", *adapter.NodePresence(text) != '\0'}});
    }
    nlohmann::json result{{"adapter", options.adapter}, {"bindings", bindings}};
    // Has to run before the result is printed, because it adds the "error" member to the same JSON
    // document.
    const int exitCode = DriverOutcome(adapter.DriverRefusals(), result);
    if (options.json) {
        Print(result);
        return exitCode;
    }
    for (const auto& b : bindings) {
        std::printf("%s  SCSI ID %3d  %s\n", b["wwpn"].get<std::string>().c_str(),
                    b["scsi_id"].get<int>(), b["present"].get<bool>() ? "(Present)" : "");
    }
    return exitCode;
}

int Run(Action action, const Options& options) {
    // Parsed before the lock is asked for, so a malformed name fails at once instead of after the
    // wait.
    const auto wwn = driver::ParseWwpn(options.wwpn);
    if (!wwn) return Fail("not a WWPN: \"" + options.wwpn + "\" (16 hexadecimal digits)");
    return WithWriteLock(options.wait, [&] {
        // `loaded` owns the table that `adapter` points into, so it must stay in scope until the
        // bindings are printed.
        const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kKey);
        if (adapter == nullptr) return exitCode;
        MappingEdit edit(*adapter, StoredRules(*adapter));
        EditResult result;
        if (action == Action::kBind) {
            result = edit.Bind(*wwn, options.scsiId, options.force);
            if (result.fault == EditFault::kAbsent)
                result.reason += " (--force binds a target that is absent)";
        } else if (action == Action::kUnbind) {
            result = edit.Unbind(*wwn);
        } else {
            result = edit.Rebind(*wwn, options.scsiId);
        }
        // The edit so far exists only on the loaded adapter; returning here skips the save and
        // drops it.
        if (!result.ok()) return Fail(result.reason);
        if (adapter->WriteValues() != 0) return NotSaved();
        return PrintBindings(*adapter, options);
    });
}

}  // namespace

void AddBindingCommands(CLI::App& app, int& exitCode) {
    struct Command {
        const char* name;
        const char* help;
        Action action;
    };
    const Command commands[] = {
        {"bind", "Bind a target to a SCSI ID", Action::kBind},
        {"unbind", "Delete a target's binding with its LUN map", Action::kUnbind},
        {"rebind", "Move a target to another SCSI ID (its LUN map goes)", Action::kRebind},
    };
    for (const Command& c : commands) {
        // CLI11 keeps references to these fields and fills them while parsing, after this function
        // has returned; the copy of the pointer in the callback keeps them alive.
        auto options = std::make_shared<Options>();
        auto* command = app.add_subcommand(c.name, c.help);
        command->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
        command->add_option("WWPN", options->wwpn, "the target's port name, 16 hex digits")
            ->required();
        if (c.action != Action::kUnbind)
            command->add_option("SCSI_ID", options->scsiId, "0-127")
                ->required()
                ->transform(IntegerArgument());
        if (c.action == Action::kBind)
            command->add_flag("--force", options->force, "Bind a target that is absent");
        command->add_flag("--json", options->json, "Print the resulting bindings as JSON");
        AddWaitOption(*command, options->wait);
        // Copied because `c` refers to the local table, which is gone when the callback runs.
        const Action action = c.action;
        command->callback([options, action, &exitCode] { exitCode = Run(action, *options); });
    }
}

}  // namespace pmrctl
