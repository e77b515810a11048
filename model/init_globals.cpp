/*
 * Reads the service-level settings in two layers: built-in defaults first, then whatever the
 * service key holds, in the order ServiceReadOrder() gives.
 */
#include "model/init_globals.h"

#include "model/parameter_catalogue.h"
#include "model/registry_paths.h"
#include "platform/log/debug_message.h"
#include "platform/registry/registry.h"

namespace {

// The defaults go through DecodeParameter. OEMCode is set by hand because InitGlobals reads it
// outside the catalogue.
ParameterSet Defaults() {
    ParameterSet set;
    for (const auto& info : ParameterCatalogue()) DecodeParameter(info, info.defaultValue, set);
    set.OEMCode = 0;
    return set;
}

}  // namespace

int InitGlobals(ParameterSet& set) {
    reg::Key key;
    if (reg::OpenKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, key) !=
        reg::kSuccess) {
        return 1;
    }
    uint32_t start = 0;
    // Both failure returns come before `set` is assigned, so a caller's set is left as it was.
    if (reg::QueryDword(key, "Start", start) != reg::kSuccess || start > 1) return 1;

    set = Defaults();
    for (const ReadStep& step : ServiceReadOrder()) {
        if (step.info == nullptr) {  // "OEMCode", stored as read
            uint32_t code = 0;
            // If the query fails, OEMCode keeps the 0 from Defaults().
            if (reg::QueryDword(key, step.name, code) == reg::kSuccess) set.OEMCode = code;
            continue;
        }
        ReadParameter(key, *step.info, set);
        if (step.info->field == &Parameters::IosPerInterrupt) {
            logging::DebugMessage("InitGlobals: IosPerInterrupt: %x", set.IosPerInterrupt);
        } else if (step.info->field == &Parameters::HgpOffset) {
            logging::DebugMessage("InitGlobals: HgpOffset: %x", set.HgpOffset);
        }
    }
    return 0;
}
