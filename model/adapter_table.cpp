/*
 * Turns adapter names into bus and slot numbers, builds the table of configured adapters and finds
 * one in it. Loading walks the service key's subkeys, reads each name with the lenient parser and
 * keeps the adapters that attach. Lookup reads the typed name with the strict parser and compares
 * numbers, not text, so leading zeros and letter case don't matter.
 */
#include "model/adapter_table.h"

#include <cstdint>
#include <cstdio>

#include "model/registry_paths.h"

std::optional<BusSlot> ParseAdapterKeyName(std::string_view name) {
    if (name.substr(0, 3) != "Bus") return std::nullopt;
    const std::string text(name);
    BusSlot place{};
    // Text after the second number is passed over: "Bus1Slot4x" reads as bus 1, slot 4.
    // ParseAdapterName refuses it.
    if (std::sscanf(text.c_str(), "Bus%dSlot%d", &place.bus, &place.slot) != 2) return std::nullopt;
    return place;
}

namespace {

// Reads `word` and the decimal number after it from the front of `text`.
std::optional<int> TakeNumberAfter(std::string_view& text, std::string_view word) {
    if (text.size() <= word.size()) return std::nullopt;
    for (size_t i = 0; i < word.size(); ++i) {
        if ((text[i] | 0x20) != (word[i] | 0x20)) return std::nullopt;
    }
    text.remove_prefix(word.size());
    int64_t value = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + (text[digits] - '0');
        // Checked after each digit, so the 64-bit value can't overflow however long the number is:
        // 2147483647 passes, 2147483648 doesn't.
        if (value > INT32_MAX) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<int>(value);
}

}  // namespace

std::optional<BusSlot> ParseAdapterName(std::string_view name) {
    const auto bus = TakeNumberAfter(name, "Bus");
    if (!bus) return std::nullopt;
    const auto slot = TakeNumberAfter(name, "Slot");
    if (!slot || !name.empty()) return std::nullopt;
    return BusSlot{*bus, *slot};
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
        // The current size is the position the adapter will take. One that fails to attach uses up
        // no position, and doesn't count towards kMaxAdapters.
        if (!adapter->Attach(int(table.adapters.size()), place->bus, place->slot)) continue;
        if (!table.driverVersion || table.driverVersion->empty()) {
            table.driverVersion = adapter->DriverVersion();
        }
        table.adapters.push_back(std::move(adapter));
    }
    return table;
}

Adapter* FindAdapter(AdapterTable& table, std::string_view keyName) {
    const auto place = ParseAdapterName(keyName);
    if (!place) return nullptr;
    for (auto& adapter : table.adapters) {
        if (adapter->Bus() == place->bus && adapter->Slot() == place->slot) return adapter.get();
    }
    return nullptr;
}
