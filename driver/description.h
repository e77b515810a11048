// The adapter's model and its one-line description, from what the driver told.
#pragma once

#include <cstdint>
#include <string>

#include "driver/records.h"

namespace driver {

struct Model {
    const char* label;  // "A000", "B000", "C000", "C50" or "xxxx"
    int code;           // 'A', 'B', 'C' or 'x'
};

// From the adapter type of an identity that carries one.
Model ModelFromType(uint32_t adapterType);
// From the hardware id of an identity without a type field.
Model ModelFromHardwareId(uint32_t hardwareId);

// The description's longest length; longer ones are cut.
inline constexpr size_t kDescriptionMax = 79;

// Identity present (revision non-zero): "Pelmar QX-... Adapter, Bus %d Slot %d Rev ...
// (Present)". `bytes` is how many identity bytes the driver returned: more than
// 24 means the type field is there. Sets `modelCode`.
std::string DescribeIdentity(const IdentityRecord& identity, uint32_t bytes, int bus, int slot,
                             int& modelCode);

// No identity: "Pelmar QX-A/B/C000 Adapter %d, Bus %d Slot %d %s".
std::string DescribeWithoutIdentity(int index, int bus, int slot, bool present);

}  // namespace driver
