/*
 * Applies a list of NAME=VALUE settings to one adapter as a unit. Set gathers them in a
 * ParameterEdit, checks the combined result, and compares it with the adapter to find what really
 * changes. Only then are the new values copied over and saved once. An error at any earlier step
 * returns before the save, so one bad setting drops them all.
 */
#include "pmrctl/set_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/parameter_catalogue.h"
#include "model/parameter_edit.h"
#include "pmrctl/command_support.h"
#include "pmrctl/write_lock.h"
#include "ui/profile_offer.h"

namespace pmrctl {

namespace {

struct Options {
    std::string adapter;
    std::vector<std::string> settings;
    double wait = 0;
    bool json = false;
};

int Set(const Options& options) {
    // The form can be judged without the adapter, so it is checked before waiting for the lock.
    for (const std::string& setting : options.settings) {
        if (setting.find('=') == std::string::npos)
            return Fail("not NAME=VALUE: \"" + setting + "\"");
    }
    return WithWriteLock(options.wait, [&] {
        const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kKey);
        if (adapter == nullptr) return exitCode;

        ParameterEdit edit(*adapter);
        for (const std::string& setting : options.settings) {
            // Splits at the first equals sign: a=b=c is name a with value b=c. The loop above has
            // made sure there is one.
            const size_t equals = setting.find('=');
            const std::string error = edit.Set(std::string_view(setting).substr(0, equals),
                                               std::string_view(setting).substr(equals + 1));
            if (!error.empty()) return Fail(error + "; nothing is written");
        }
        // Runs once after the last setting, so it judges the final combination and not the states
        // in between.
        if (const std::string error = edit.Check(); !error.empty())
            return Fail(error + "; nothing is written");

        nlohmann::json changed = nlohmann::json::array();
        // Walks the catalogue and not the settings, because several settings can touch one
        // parameter: mtu and class are both parts of Network. Each changed parameter is thus
        // listed once.
        for (const ParameterInfo& info : ParameterCatalogue()) {
            // A setting equal to the present value drops out here, before any refusal is asked
            // for.
            if (SameParameter(info, *adapter, edit.Values())) continue;
            if (const std::string refused = ParameterRefusal(loaded->defaults.OEMCode, info);
                !refused.empty())
                return Fail(refused + "; nothing is written");
            changed.push_back({{"name", std::string(info.name)},
                               {"old", EncodeParameter(info, *adapter)},
                               {"new", EncodeParameter(info, edit.Values())}});
        }
        if (!changed.empty()) {
            // Must follow the loop above, which reads the old values from the adapter. Only its
            // Parameters part is assigned.
            static_cast<Parameters&>(*adapter) = edit.Values();
            if (adapter->WriteValues() != 0) return NotSaved();
        }
        if (options.json) {
            Print({{"adapter", options.adapter}, {"changed", changed}});
            return 0;
        }
        for (const auto& change : changed) {
            std::printf("%s: %u -> %u\n", change["name"].get<std::string>().c_str(),
                        change["old"].get<uint32_t>(), change["new"].get<uint32_t>());
        }
        if (changed.empty()) std::printf("nothing changed\n");
        return 0;
    });
}

}  // namespace

void AddSetCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<Options>();
    auto* set = app.add_subcommand(
        "set",
        "Set parameters: value names (any case), or mtu, networking, class, fcp-poll, "
        "max-latency, min-ios, max-ios, host-pointers");
    set->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
    set->add_option("NAME=VALUE", options->settings, "decimal or 0x hexadecimal; on|off")
        ->required();
    set->add_flag("--json", options->json, "Print the changed values as JSON");
    AddWaitOption(*set, options->wait);
    set->callback([options, &exitCode] { exitCode = Set(*options); });
}

}  // namespace pmrctl
