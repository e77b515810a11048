// A mapping change queued on an adapter until the next save.
#pragma once

#include <cstdint>
#include <string>

enum class ChangeKind : uint32_t {
    kDeleteBinding = 1,
    kAddBinding = 2,
    kDeleteLun = 3,
    kAddLun = 4,
    kSwitchLunMapping = 5,
};

struct PendingChange {
    ChangeKind kind;
    std::string text;     // target WWN (bindings) or FC LUN (LUN changes); at most 39 characters
    uint8_t scsiId = 0;   // low 8 bits of the caller's SCSI ID
    uint32_t second = 0;  // NT LUN (LUN changes, low 8 bits) or 1/0 (switch on/off)
};
