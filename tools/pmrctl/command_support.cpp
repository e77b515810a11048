/*
 * Holds the steps the subcommands share: reporting a failure, loading the defaults and the adapter
 * table, finding an adapter and printing JSON. LoadAdapter chains Load and Find, and each failure
 * goes through Fail, so a null adapter comes with its exit code set and its message already
 * printed.
 */
#include "tools/pmrctl/command_support.h"

#include <iostream>

#include "model/init_globals.h"
#include "platform/registry/registry.h"

int Fail(const std::string& message, const FailureDetail& detail) {
    std::cerr << "pmrctl: " << message << "\n";
    PrintFailureJson(message, detail);
    return 1;
}

std::unique_ptr<Loaded> Load(int& exitCode) {
    auto loaded = std::make_unique<Loaded>();
    if (InitGlobals(loaded->defaults) != 0) {
        exitCode = Fail("Driver is not present: the service key of " + reg::HivePath() +
                        " cannot be opened with full access, or its \"Start\" is not 0 or 1");
        return nullptr;
    }
    loaded->table = LoadAdapterTable(loaded->defaults);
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

LoadedAdapter LoadAdapter(const std::string& name, Needs needs) {
    LoadedAdapter found;
    found.loaded = Load(found.exitCode);
    if (!found.loaded) return found;
    found.adapter = Find(*found.loaded, name, found.exitCode);
    // With Needs::kKey an adapter that has no driver device is let through.
    if (found.adapter != nullptr && needs == Needs::kDevice && !found.adapter->Present()) {
        found.exitCode = Fail("adapter " + name + " has no driver device");
        found.adapter = nullptr;
    }
    return found;
}

void Print(const nlohmann::json& value) {
    std::cout << value.dump(2, ' ', true) << "\n";
}
