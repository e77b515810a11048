// The bare pass-through requests that LUN discovery benchmarks are measured
// against: the record and the two commands, built without the driver channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "driver/scsi.h"
#include "platform/bytes/byte_order.h"

namespace bench {

inline constexpr scsi::Cdb12 kReportLuns = scsi::ReportLunsCdb(8192);
inline constexpr scsi::Cdb6 kInquiry = scsi::InquiryCdb(255);

// A pass-through record for one command to LUN 0 of a target.
inline std::array<std::byte, 76> PassThroughRecord(uint32_t fcId, std::span<const uint8_t> cdb,
                                                   uint32_t length) {
    std::array<std::byte, 76> record{};
    byte_order::StoreLe16(&record[0], 52);
    byte_order::StoreLe32(&record[4], fcId);
    record[16] = std::byte(cdb.size());
    record[17] = std::byte{24};
    record[18] = std::byte{1};
    byte_order::StoreLe32(&record[20], length);
    byte_order::StoreLe32(&record[32], 52);
    std::memcpy(&record[36], cdb.data(), cdb.size());
    return record;
}

}  // namespace bench
