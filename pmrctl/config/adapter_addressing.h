// Which adapters of the hive a configuration document's entries name. An
// entry's name is an adapter key ("Bus1Slot4"), a port WWN
// ("wwpn:200000005E005301") or "*", every adapter. An adapter's own entry
// wins over "*" member by member: its parameters one by one, its poll list
// and its bindings whole. So one document fits servers whose adapters sit in
// other slots.
#pragma once

#include <string>
#include <vector>

#include "model/adapter_table.h"
#include "pmrctl/config/config_document.h"

namespace config {

inline constexpr char kEveryAdapter[] = "*";
inline constexpr char kWwpnPrefix[] = "wwpn:";

// One adapter and what the document asks of it, each member with the
// pointer of the entry it came from.
struct AddressedAdapter {
    Adapter* adapter = nullptr;
    AdapterConfig config;
    std::string parametersPointer;  // the entry whose parameters win, "/adapters/*/parameters"
    std::string pollListPointer;
    std::string bindingsPointer;
};

struct Addressing {
    std::vector<AddressedAdapter> adapters;  // in the table's order
    // Entries by port WWN that no adapter here answers to: a fleet's
    // document names the adapters of other servers too.
    std::vector<std::string> unmatched;
};

// False, with `refusal` at the entry, when a key names no adapter of the
// table, a name is neither form, two entries name one adapter, or a port WWN
// matches none while an adapter is unreachable (it may be that one).
bool AddressAdapters(const ConfigDocument& document, AdapterTable& table, Addressing& out,
                     DocumentError& refusal);

// The name an export by port WWN gives an adapter: "wwpn:<its port WWN>",
// or its key when its driver gives none.
std::string WwpnName(const Adapter& adapter);

}  // namespace config
