// Making the hive match a configuration document through the window's save
// path: each adapter's values, mapping store and queued changes are set as
// the window would set them, and WriteValues stores them.
#pragma once

#include <string>
#include <vector>

#include "model/adapter_table.h"
#include "pmrctl/config/config_document.h"

namespace config {

struct ApplyResult {
    bool ok = false;
    DocumentError refusal;             // when !ok: nothing was written
    std::string failure;               // when !ok and the hive refused the write
    std::vector<std::string> changes;  // one line each, in the order they are made
    // Entries by port WWN that no adapter here answers to, left aside.
    std::vector<std::string> unmatched;
    // Stored, but refused by the driver: each request named after its adapter.
    std::vector<DriverRefusal> driverRefusals;
};

// Checks `document` against the hive (every adapter it names by key must be
// in `table`, see adapter_addressing.h; the service values it gives must be the service level),
// stages every change on the adapters and, unless `check`, writes them: the registry in one
// transaction, so that it is wholly old or wholly new.
ApplyResult ApplyConfig(const ConfigDocument& document, AdapterTable& table,
                        const ParameterSet& defaults, bool check);

}  // namespace config
