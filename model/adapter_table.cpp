#include "model/adapter_table.h"

#include <cstdio>

#include "model/registry_paths.h"

std::optional<BusSlot> ParseAdapterKeyName(std::string_view name) {
    if (name.substr(0, 3) != "Bus") return std::nullopt;
    const std::string text(name);
    BusSlot place{};
    if (std::sscanf(text.c_str(), "Bus%dSlot%d", &place.bus, &place.slot) != 2) return std::nullopt;
    return place;
}

AdapterTable LoadAdapterTable(const ParameterSet& defaults) {
    AdapterTable table;
    reg::Key service;
    if (reg::OpenKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kRead, service) !=
        reg::kSuccess) {
        return table;
    }
    std::string name;
    for (uint32_t index = 0; table.adapters.size() < kMaxAdapters; ++index) {
        if (reg::EnumKey(service, index, 80, name) != reg::kSuccess) break;
        const auto place = ParseAdapterKeyName(name);
        if (!place) continue;
        auto adapter = std::make_unique<Adapter>(defaults);
        if (!adapter->Attach(int(table.adapters.size()), place->bus, place->slot)) continue;
        if (!table.driverVersion || table.driverVersion->empty()) {
            table.driverVersion = adapter->DriverVersion();
        }
        table.adapters.push_back(std::move(adapter));
    }
    return table;
}

Adapter* FindAdapter(AdapterTable& table, std::string_view keyName) {
    const auto place = ParseAdapterKeyName(keyName);
    if (!place) return nullptr;
    for (auto& adapter : table.adapters) {
        if (adapter->Bus() == place->bus && adapter->Slot() == place->slot) return adapter.get();
    }
    return nullptr;
}
