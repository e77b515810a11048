/*
 * Turns failures into a message on stderr, a JSON error and an exit code, and loads adapters for
 * the commands that work on one. LoadAdapter runs Load, which reads the service defaults and then
 * the adapter table, and passes the result to Find, which picks the adapter and reads its values.
 * Each step reports its own failure and sets the exit code, so a caller has only to test for null
 * and return that code.
 */
#include "pmrctl/command_support.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "model/init_globals.h"
#include "platform/registry/registry.h"

namespace pmrctl {

// Control characters, as a name or value of the input may hold them, are
// written as \u escapes so that the line stays one line of plain text.
std::string EscapeControls(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            escaped += c;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", byte);
        escaped += code;
    }
    return escaped;
}

int Fail(const std::string& message, const FailureDetail& detail) {
    std::cerr << "pmrctl: " << EscapeControls(message) << "\n";
    PrintFailureJson(message, detail);
    return 1;
}

int NotSaved() {
    // Read before anything else is called; when it is empty, the general text for a write failure
    // stands in.
    const std::string reason = reg::LastHiveError();
    return Fail("the hive did not take the change, so nothing was written (" +
                (reason.empty() ? reg::StatusText(reg::kCantWrite) : reason) + ")");
}

int DriverOutcome(std::span<const DriverRefusal> refusals, nlohmann::json& result) {
    if (refusals.empty()) return 0;
    nlohmann::json all = nlohmann::json::array();
    for (const DriverRefusal& refusal : refusals) {
        std::cerr << "pmrctl: the driver refused " << refusal.request << ": error " << refusal.code
                  << "; the change is stored in the registry\n";
        all.push_back({{"request", refusal.request}, {"code", refusal.code}});
    }
    // The standard members describe the first refusal only. The full list is added afterwards,
    // since assigning `result["error"]` replaces the whole member.
    FailureDetail detail;
    detail.request = refusals.front().request;
    detail.code = long(refusals.front().code);
    result["error"] = FailureJson("the driver refused " + refusals.front().request + ": error " +
                                      std::to_string(refusals.front().code) +
                                      "; the change is stored in the registry",
                                  detail);
    result["error"]["driver_refusals"] = all;
    return kExitDriverRefused;
}

// Unlike the overload above, this one has no result document to extend, so it prints the error
// JSON itself.
int DriverOutcome(const std::string& request, const dev::IoResult& result) {
    if (result.ok) return 0;
    const std::string message =
        "the driver refused " + request + ": error " + std::to_string(result.error);
    std::cerr << "pmrctl: " << message << "\n";
    FailureDetail detail;
    detail.request = request;
    detail.code = static_cast<long>(result.error);
    PrintFailureJson(message, detail);
    return kExitDriverRefused;
}

std::unique_ptr<Loaded> Load(int& exitCode) {
    auto loaded = std::make_unique<Loaded>();
    // Must come first: it fills the defaults that the adapter table is then loaded with.
    if (InitGlobals(loaded->defaults) != 0) {
        // A file that is no hive, or a damaged one, is named with what is wrong.
        if (const std::string hive = reg::LastHiveError(); !hive.empty()) {
            exitCode = Fail(hive);
            return nullptr;
        }
        exitCode = Fail("Driver is not present: the service key of " + reg::HivePath() +
                        " cannot be opened with full access, or its \"Start\" is not 0 or 1");
        return nullptr;
    }
    loaded->table = LoadAdapterTable(loaded->defaults);
    const auto& adapters = loaded->table.adapters;
    // A warning and not a failure: the adapters are still returned. With no adapters at all
    // nothing is said, as there is no device to miss.
    const bool reached = std::any_of(adapters.begin(), adapters.end(),
                                     [](const auto& adapter) { return adapter->Present(); });
    if (!adapters.empty() && !reached) {
        std::cerr << "pmrctl: no driver device can be reached at " << dev::DeviceSettingText()
                  << " (PMRPORT_DEVICES); every adapter is shown without its device\n";
    }
    return loaded;
}

Adapter* Find(Loaded& loaded, const std::string& name, int& exitCode) {
    Adapter* adapter = FindAdapter(loaded.table, name);
    if (adapter == nullptr) {
        exitCode = Fail("no adapter " + name + " (see pmrctl adapters; names are BusXSlotY)");
        return nullptr;
    }
    adapter->ReadValues();
    return adapter;
}

// The adapter pointer stays valid when the struct is returned or moved, because the table behind
// it lives on the heap under `loaded`. Keep the two together.
LoadedAdapter LoadAdapter(const std::string& name, Needs needs) {
    LoadedAdapter found;
    found.loaded = Load(found.exitCode);
    if (!found.loaded) return found;
    found.adapter = Find(*found.loaded, name, found.exitCode);
    // Presence is tested only for kDevice; with kKey an adapter without its driver device is still
    // returned.
    if (found.adapter != nullptr && needs == Needs::kDevice && !found.adapter->Present()) {
        found.exitCode =
            Fail("adapter " + name +
                 (found.adapter->Unreachable() ? " is unreachable: its device cannot be opened"
                                               : " has no driver device"));
        // Callers test this pointer, not `loaded`, which is still set here.
        found.adapter = nullptr;
    }
    return found;
}

}  // namespace pmrctl
