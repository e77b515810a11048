/*
 * Matches the adapter entries of a configuration document to the adapters in the table, by key
 * name or by port WWN, and merges the entry for every adapter with an adapter's own. Matching runs
 * over the whole document first and stops at the first refusal; merging starts only when all
 * entries have been accepted. The results hold plain pointers into the table, so the table must
 * outlive them. Each merged section also keeps the document pointer of the entry it came from, so
 * that a later error can name the right place.
 */
#include "pmrctl/config/adapter_addressing.h"

#include <algorithm>
#include <optional>

#include "driver/wwn.h"
#include "model/registry_paths.h"

namespace config {

namespace {

std::optional<driver::Wwn> PortWwnOf(const Adapter& adapter) {
    const std::string& text = adapter.PortWwn();
    const auto wwn = text.size() == 16 ? driver::ParseWwn(text) : std::nullopt;
    // A driver that gives no identity gives a port WWN of zero.
    if (!wwn || wwn->Key() == 0) return std::nullopt;
    return wwn;
}

std::optional<driver::Wwn> WwpnOfName(const std::string& name) {
    // The name must already be known to start with the prefix, because that many characters are
    // cut off unchecked.
    return driver::ParseWwpn(std::string_view(name).substr(std::string_view(kWwpnPrefix).size()));
}

// The members of `own` win; parameters one by one.
AddressedAdapter Merge(Adapter* adapter, const AdapterConfig* every, const AdapterConfig* own) {
    AddressedAdapter addressed{adapter, {}, {}, {}, {}};
    addressed.config.name = AdapterKeyName(adapter->Bus(), adapter->Slot());
    // The order decides who wins: the adapter's own entry comes second and overwrites. If the
    // common entry sets parameters A and B and the own entry sets B, the result has A from the
    // common one and B from the own.
    for (const AdapterConfig* entry : {every, own}) {
        if (entry == nullptr) continue;
        addressed.config.pointer = entry->pointer;
        if (entry->parameters) {
            if (!addressed.config.parameters) addressed.config.parameters.emplace();
            addressed.parametersPointer = entry->pointer + "/parameters";
            for (const auto& [info, value] : *entry->parameters)
                (*addressed.config.parameters)[info] = value;
        }
        // Unlike parameters, the poll list and the bindings are replaced whole: an own list drops
        // the common one and is not joined to it.
        if (entry->pollList) {
            addressed.config.pollList = entry->pollList;
            addressed.pollListPointer = entry->pointer + "/poll_list";
        }
        if (entry->bindings) {
            addressed.config.bindings = entry->bindings;
            addressed.bindingsPointer = entry->pointer + "/bindings";
        }
    }
    return addressed;
}

}  // namespace

bool AddressAdapters(const ConfigDocument& document, AdapterTable& table, Addressing& out,
                     DocumentError& refusal) {
    out = {};
    const AdapterConfig* every = nullptr;
    // One slot for each adapter, at the same index as in the table; null means that no entry has
    // named it.
    std::vector<const AdapterConfig*> own(table.adapters.size(), nullptr);
    for (const AdapterConfig& entry : document.adapters) {
        if (entry.name == kEveryAdapter) {
            every = &entry;
            continue;
        }
        Adapter* adapter = nullptr;
        if (entry.name.starts_with(kWwpnPrefix)) {
            const auto wwpn = WwpnOfName(entry.name);
            if (!wwpn) {
                refusal = {entry.pointer, "not wwpn: with 16 hexadecimal digits"};
                return false;
            }
            for (auto& candidate : table.adapters) {
                const auto port = PortWwnOf(*candidate);
                if (port && port->Key() == wwpn->Key()) adapter = candidate.get();
            }
            if (adapter == nullptr) {
                // An adapter whose device cannot be opened may be the one named.
                for (const auto& candidate : table.adapters) {
                    if (!candidate->Unreachable()) continue;
                    refusal = {entry.pointer,
                               "no adapter here answers to this port WWN, and " +
                                   AdapterKeyName(candidate->Bus(), candidate->Slot()) +
                                   " is unreachable: its port WWN cannot be read"};
                    return false;
                }
                // Not a refusal: with no unreachable adapter in doubt, the name is reported as
                // unmatched and the rest of the document still applies.
                out.unmatched.push_back(entry.name);
                continue;
            }
        } else if ((adapter = FindAdapter(table, entry.name)) == nullptr) {
            refusal = {entry.pointer, "no adapter of this name in the hive"};
            return false;
        }
        const auto at = std::ranges::find_if(table.adapters, [adapter](const auto& candidate) {
            return candidate.get() == adapter;
        });
        // A reference, so that setting it below records the entry in `own`.
        const AdapterConfig*& slot = own[size_t(at - table.adapters.begin())];
        // Compares adapters, not names, and so also catches one adapter named once by its key name
        // and once by its port WWN.
        if (slot != nullptr) {
            refusal = {entry.pointer, "names an adapter a second time (" + slot->name + ")"};
            return false;
        }
        slot = &entry;
    }
    for (size_t i = 0; i < table.adapters.size(); ++i) {
        // An adapter that no entry covers is left out. The others come in table order, whatever
        // their order in the document.
        if (every == nullptr && own[i] == nullptr) continue;
        out.adapters.push_back(Merge(table.adapters[i].get(), every, own[i]));
    }
    return true;
}

std::string WwpnName(const Adapter& adapter) {
    const auto port = PortWwnOf(adapter);
    // Without a usable port WWN the key name is given; AddressAdapters accepts either form.
    if (!port) return AdapterKeyName(adapter.Bus(), adapter.Slot());
    return kWwpnPrefix + driver::FormatWwn(*port);
}

}  // namespace config
