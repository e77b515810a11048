// A mapping change queued on an adapter until the next save.
#pragma once

#include <cstdint>

#include "driver/scsi.h"
#include "driver/wwn.h"

enum class ChangeKind : uint32_t {
    kDeleteBinding = 1,
    kAddBinding = 2,
    kDeleteLun = 3,
    kAddLun = 4,
    kSwitchLunMapping = 5,
};

struct PendingChange {
    ChangeKind kind;
    driver::Wwn wwn{};    // target WWN (bindings); 0 for LUN changes and a switch
    uint8_t scsiId = 0;   // low 8 bits of the caller's SCSI ID
    uint32_t second = 0;  // NT LUN (LUN changes, low 8 bits) or 1/0 (switch on/off)
    // LUN changes: the target bound at scsiId when the change was queued; the
    // change goes to that target's map, and is dropped once it is unbound.
    // 0: the target bound at scsiId when the save applies it.
    driver::Wwn target{};
    scsi::FcLun lun{};  // the FC LUN (LUN changes)
};
