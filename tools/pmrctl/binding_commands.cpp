/*
 * Adds the bind, unbind and rebind subcommands, which differ in their options and in the Action
 * they hand to Run. Run takes the write lock, loads the adapter and checks the request against the
 * bindings in its mapping store. An accepted change is recorded twice, as a request on the adapter
 * and as a binding in the store. WriteValues comes after all checks, so a refused request leaves
 * before anything is saved, and the resulting bindings are printed from the store.
 */
#include "tools/pmrctl/binding_commands.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/wwn.h"
#include "model/binding_rules.h"
#include "tools/pmrctl/command_support.h"
#include "tools/pmrctl/number_arguments.h"
#include "tools/pmrctl/write_lock.h"

namespace {

struct Options {
    std::string adapter;
    std::string wwpn;
    int scsiId = -1;
    bool force = false;
    double wait = 0;
    bool json = false;
};

enum class Action { kBind, kUnbind, kRebind };

// 16 hexadecimal digits, as the window's lists write a WWPN.
std::optional<driver::Wwn> ParseWwpn(const std::string& text) {
    // Stricter than a plain number parse: a "0x" in front or separators between the bytes are
    // refused, while upper and lower case both pass.
    if (text.size() != 16 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return driver::ParseWwn(text);
}

std::optional<int> BoundId(const MappingStore& store, driver::Wwn wwn) {
    for (const TargetBinding& binding : store.Bindings()) {
        if (binding.wwn == wwn) return binding.scsiId;
    }
    return std::nullopt;
}

// Why a present node that Select World Wide Name does not offer is not offered.
std::string NotOffered(Adapter& adapter, const std::string& wwpn) {
    for (const driver::NodeRecord& node : adapter.Device().Nodes()) {
        // Run passes `wwpn` through FormatWwn too, so both sides have one spelling, whatever
        // letter case was typed.
        if (driver::FormatWwn(node.wwpnHigh, node.wwpnLow) != wwpn) continue;
        if (!(node.flags & driver::kNodeTarget)) return wwpn + " is not a target";
        if (node.mapped) return wwpn + " is mapped already";
        if (node.claimed) return wwpn + " is claimed by another path (MultipleScsiClaims is off)";
    }
    return wwpn + " is not offered for binding";
}

// The SCSI ID refused for `wwn`, or empty: 0-127 and not bound to another target.
std::string RefusedId(const MappingStore& store, int scsiId, driver::Wwn wwn) {
    // The range comes first because `scsiId` serves as an unsigned index below: -1, the default in
    // Options, would turn into a huge one.
    if (scsiId < 0 || scsiId >= kMaxScsiIds) {
        return "SCSI ID " + std::to_string(scsiId) + " is outside 0-" +
               std::to_string(kMaxScsiIds - 1);
    }
    std::vector<int> taken;
    for (const TargetBinding& binding : store.Bindings()) {
        // The target's own binding does not count as taken, so a rebind to the ID it already holds
        // passes. With this target on 5 and another on 7, 5 is accepted and 7 refused.
        if (binding.wwn != wwn) taken.push_back(binding.scsiId);
    }
    if (FreeScsiIds(taken).test(size_t(scsiId))) return {};
    return "SCSI ID " + std::to_string(scsiId) + " is taken by " +
           driver::FormatWwn(store.TargetAt(scsiId));
}

void PrintBindings(Adapter& adapter, const Options& options) {
    nlohmann::json bindings = nlohmann::json::array();
    for (const TargetBinding& binding : adapter.Mapping().Bindings()) {
        const std::string text = driver::FormatWwn(binding.wwn);
        // NodePresence gives a text that is empty for an absent target, so its first character
        // settles the flag.
        bindings.push_back({{"wwpn", text},
                            {"scsi_id", binding.scsiId},
                            {"present", *adapter.NodePresence(text) != '\0'}});
    }
    if (options.json) {
        Print({{"adapter", options.adapter}, {"bindings", bindings}});
        return;
    }
    for (const auto& b : bindings) {
        std::printf("%s  SCSI ID %3d  %s\n", b["wwpn"].get<std::string>().c_str(),
                    b["scsi_id"].get<int>(), b["present"].get<bool>() ? "(Present)" : "");
    }
}

int Run(Action action, const Options& options) {
    // Parsed before the lock is asked for, so a mistyped WWPN fails at once instead of after the
    // wait.
    const auto wwn = ParseWwpn(options.wwpn);
    if (!wwn) return Fail("not a WWPN: \"" + options.wwpn + "\" (16 hexadecimal digits)");
    const std::string wwpn = driver::FormatWwn(*wwn);
    return WithWriteLock(options.wait, [&] {
        const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kKey);
        if (adapter == nullptr) return exitCode;
        MappingStore& store = adapter->Mapping();
        // Looked up under the lock, so the ID checked here is still the one in force when the
        // change is written.
        const std::optional<int> bound = BoundId(store, *wwn);

        if (action == Action::kBind) {
            if (bound) {
                return Fail(wwpn + " is bound to SCSI ID " + std::to_string(*bound) +
                            " already (rebind moves it)");
            }
            if (std::string refused = RefusedId(store, options.scsiId, *wwn); !refused.empty())
                return Fail(refused);
            bool offered = false;
            // An entry begins with the WWPN and may go on with other text, hence the comparison of
            // the first `wwpn.size()` characters.
            for (const std::string& entry :
                 OfferableNodes(*adapter, adapter->MultipleScsiClaims != 0))
                offered = offered || entry.compare(0, wwpn.size(), wwpn) == 0;
            const bool absent = *adapter->NodePresence(wwpn) == '\0';
            // --force helps with an absent target alone. One that is present but not offered is
            // refused even with it, and NotOffered finds the reason.
            if (!offered && !(absent && options.force)) {
                if (!absent) return Fail(NotOffered(*adapter, wwpn));
                return Fail("adapter " + options.adapter + " sees no target " + wwpn +
                            " (--force binds a target that is absent)");
            }
            adapter->SetAddMapping(wwpn, options.scsiId);
            store.Bind(options.scsiId, *wwn);
        } else {
            if (!bound) return Fail(wwpn + " is not bound on " + options.adapter);
            if (action == Action::kUnbind) {
                adapter->SetDeleteMapping(wwpn, *bound);
                // Binding an empty Wwn to an ID releases it.
                store.Bind(*bound, {});
            } else {
                if (std::string refused = RefusedId(store, options.scsiId, *wwn); !refused.empty())
                    return Fail(refused);
                // As the window's Modify: the removal first, also for the same ID, so
                // the target ends bound to the new ID without its LUN map.
                adapter->SetDeleteMapping(wwpn, *bound);
                adapter->SetAddMapping(wwpn, options.scsiId);
                // The old ID is released before the new one is taken. For a rebind from 5 to 5 the
                // reverse order would wipe out the binding just made.
                store.Bind(*bound, {});
                store.Bind(options.scsiId, *wwn);
            }
        }
        if (adapter->WriteValues() != 0) return NotSaved();
        PrintBindings(*adapter, options);
        return 0;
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
        // The parser writes into these fields and the callback reads them after this function has
        // returned, so the callback shares ownership. Each subcommand has its own Options, and
        // `exitCode` must outlive the parsing.
        auto options = std::make_shared<Options>();
        auto* command = app.add_subcommand(c.name, c.help);
        command->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
        command->add_option("WWPN", options->wwpn, "the target's port name, 16 hex digits")
            ->required();
        // For unbind `scsiId` stays at -1; that branch of Run works with the bound ID and does not
        // look at it.
        if (c.action != Action::kUnbind)
            command->add_option("SCSI_ID", options->scsiId, "0-127")
                ->required()
                ->transform(IntegerArgument());
        if (c.action == Action::kBind)
            command->add_flag("--force", options->force, "Bind a target that is absent");
        command->add_flag("--json", options->json, "Print the resulting bindings as JSON");
        AddWaitOption(*command, options->wait);
        // Copied because `c` refers to the local array, which is gone by the time the callback
        // runs.
        const Action action = c.action;
        command->callback([options, action, &exitCode] { exitCode = Run(action, *options); });
    }
}
