// The hive of a fleet: the service key and one adapter key each, on bus 1.
#pragma once

#include "model/registry_paths.h"
#include "platform/registry/registry.h"

namespace bench {

inline void FillFleetHive(int adapters) {
    reg::Key service;
    reg::CreateKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service);
    reg::SetDword(service, "Start", 1);
    reg::SetDword(service, "OEMCode", 1);
    for (int n = 0; n < adapters; ++n) {
        reg::Key adapter;
        reg::CreateKey(service, AdapterKeyName(1, n), reg::Access::kAll, adapter);
        reg::SetDword(adapter, "EDTOV", 1000 + n);
    }
    reg::FlushKey(service);
}

}  // namespace bench
