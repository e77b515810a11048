/*
 * Loads the service defaults, fills the adapter table from them, and looks up one adapter by name;
 * a failure is printed where it occurs, so a caller that gets null has just to leave with its exit
 * code.
 */
#include "tools/pmrctl/adapter_lookup.h"

#include <iostream>

#include "model/init_globals.h"
#include "platform/registry/registry.h"

int FailWith(const std::string& message) {
    std::cerr << "pmrctl: " << message << "\n";
    return 1;
}

std::unique_ptr<LoadedAdapters> LoadAdapters() {
    auto loaded = std::make_unique<LoadedAdapters>();
    if (InitGlobals(loaded->defaults) != 0) {
        FailWith("Driver is not present: the service key of " + reg::HivePath() +
                 " cannot be opened with full access, or its \"Start\" is not 0 or 1");
        return nullptr;
    }
    loaded->table = LoadAdapterTable(loaded->defaults);
    return loaded;
}

Adapter* FindAdapterNamed(LoadedAdapters& loaded, const std::string& name, bool present) {
    Adapter* adapter = FindAdapter(loaded.table, name);
    if (adapter == nullptr) {
        FailWith("no adapter " + name + " (see pmrctl adapters; names are BusXSlotY)");
        return nullptr;
    }
    // The lookup went through `loaded.table`, so keep `loaded` for as long as the adapter is in
    // use.
    adapter->ReadValues();
    if (present && !adapter->Present()) {
        FailWith("adapter " + name + " has no driver device");
        return nullptr;
    }
    return adapter;
}
