/*
 * Adds an address to one adapter's static poll list or deletes one, then prints the list that
 * results. Poll parses the address first and does the rest inside WithWriteLock: load, ask whether
 * the change is refused, edit, save, report. An error before the save returns without storing
 * anything.
 */
#include "pmrctl/poll_commands.h"

#include <iostream>
#include <memory>
#include <string>

#include "model/mapping_edit.h"
#include "model/mapping_texts.h"
#include "pmrctl/command_support.h"
#include "pmrctl/write_lock.h"
#include "ui/profile_offer.h"

namespace pmrctl {

namespace {

struct Options {
    std::string adapter;
    std::string action;
    std::string address;
    double wait = 0;
    bool json = false;
};

int Poll(const Options& options) {
    // Parsed before the lock is taken, so a mistyped address fails at once and not after a wait.
    const auto address = ParsePollAddress(options.address);
    if (!address) {
        return Fail("not a poll address: \"" + options.address + "\" (1 to 6 hexadecimal digits)");
    }
    return WithWriteLock(options.wait, [&] {
        // Loading under the lock keeps another lock holder from changing the values between this
        // read and the save. A null adapter comes with the exit code to return.
        const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kKey);
        if (adapter == nullptr) return exitCode;
        if (std::string refused = PollListRefusal(loaded->defaults.OEMCode); !refused.empty())
            return Fail(refused + "; nothing is written");
        MappingEdit edit(*adapter, StoredRules(*adapter));
        // The option's IsMember check admits only add and delete, so whatever is not add is a
        // delete.
        const EditResult result = options.action == "add" ? edit.AddPollAddress(*address)
                                                          : edit.DeletePollAddress(*address);
        if (!result.ok()) return Fail(result.reason);
        if (adapter->WriteValues() != 0) return NotSaved();
        const MappingStore& store = adapter->Mapping();

        nlohmann::json polls = nlohmann::json::array();
        for (uint32_t entry : store.PollList()) polls.push_back(PollEntryText(entry));
        nlohmann::json shown{{"adapter", options.adapter}, {"poll_list", polls}};
        // The list is already saved here; what the driver refused affects the exit code, not
        // whether the change is stored.
        const int outcome = DriverOutcome(adapter->DriverRefusals(), shown);
        if (options.json) {
            Print(shown);
            return outcome;
        }
        std::cout << "Static poll list:";
        for (const auto& entry : polls) std::cout << " " << entry.get<std::string>();
        std::cout << "\n";
        return outcome;
    });
}

}  // namespace

void AddPollCommands(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<Options>();
    auto* poll = app.add_subcommand("poll", "Add an address to the static poll list or delete one");
    poll->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
    poll->add_option("ACTION", options->action, "add or delete")
        ->required()
        ->check(CLI::IsMember({"add", "delete"}));
    poll->add_option("ADDRESS", options->address, "the port address, 1 to 6 hex digits")
        ->required();
    poll->add_flag("--json", options->json, "Print the resulting poll list as JSON");
    AddWaitOption(*poll, options->wait);
    poll->callback([options, &exitCode] { exitCode = Poll(*options); });
}

}  // namespace pmrctl
