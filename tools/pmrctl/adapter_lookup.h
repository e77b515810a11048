// The service defaults and the attached adapters, as the window loads them,
// and the lookup of an adapter by the name a person types.
#pragma once

#include <memory>
#include <string>

#include "model/adapter_table.h"
#include "model/parameters.h"

struct LoadedAdapters {
    ParameterSet defaults;
    AdapterTable table;
};

// Prints "pmrctl: MESSAGE" on stderr; returns 1, the exit code of a failure.
int FailWith(const std::string& message);

// Null (and a message on stderr) when the driver's service key is not usable.
std::unique_ptr<LoadedAdapters> LoadAdapters();

// The adapter named "BusXSlotY" with its values read; null (and a message) when
// there is none, or with `present` when it has no driver device.
Adapter* FindAdapterNamed(LoadedAdapters& loaded, const std::string& name, bool present);
