// The adapters configured under the service key, attached in key order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/adapter.h"

inline constexpr size_t kMaxAdapters = 128;

struct AdapterTable {
    std::vector<std::unique_ptr<Adapter>> adapters;  // position i = list position i
    std::optional<std::string> driverVersion;  // first non-empty version, "" when none had one
};

// Reads "Bus%dSlot%d" (names starting with "Bus"); nullopt for any other name.
struct BusSlot {
    int bus;
    int slot;
};
std::optional<BusSlot> ParseAdapterKeyName(std::string_view name);

// An adapter name as a person types it: "Bus<digits>Slot<digits>" and
// nothing more, each number within an int ("bus" and "slot" in any case).
std::optional<BusSlot> ParseAdapterName(std::string_view name);

// Enumerates the service key's subkeys and attaches an Adapter for each
// adapter key that opens, up to kMaxAdapters; further keys are skipped.
AdapterTable LoadAdapterTable(const ParameterSet& defaults);

// Finds an adapter by its name "BusXSlotY" (read strictly), or null.
Adapter* FindAdapter(AdapterTable& table, std::string_view keyName);
