// SCSI commands as a simulated target's logical units answer them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "driver/scsi.h"
#include "sim/simulator.h"

namespace sim {

struct ScsiOutcome {
    uint8_t status = scsi::kStatusGood;
    uint32_t dataBytes = 0;  // bytes written to the data buffer
    uint8_t asc = 0;         // additional sense code with CHECK CONDITION
};

// FC LUN -> index in node.luns.
using LunIndex = std::unordered_map<uint64_t, uint32_t>;

// Runs one CDB on `lun` of `node`, writing at most data.size() bytes of data.
ScsiOutcome ExecuteCdb(const Node& node, const LunIndex& index, uint64_t lun,
                       std::span<const std::byte> cdb, std::span<std::byte> data);

}  // namespace sim
