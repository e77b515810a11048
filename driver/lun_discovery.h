// Finding the LUNs a target has, with SCSI commands sent through the driver.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/adapter_device.h"

namespace driver {

struct DiscoveredLun {
    uint32_t high = 0;                   // FC LUN bytes 0-3, byte 0 most significant
    uint32_t low = 0;                    // FC LUN bytes 4-7
    std::optional<std::string> inquiry;  // vendor, product and revision (data bytes 8-35)

    friend bool operator==(const DiscoveredLun&, const DiscoveredLun&) = default;
};

// The commands discovery sends: REPORT LUNS for 8192 bytes, a standard
// INQUIRY for 255.
inline constexpr std::array<uint8_t, 12> kReportLunsCdb = {0xA0, 0, 0,    0, 0, 0,
                                                           0,    0, 0x20, 0, 0, 0};
inline constexpr std::array<uint8_t, 6> kInquiryCdb = {0x12, 0, 0, 0, 0xFF, 0};
inline constexpr size_t kReportLunsBytes = 8192;
inline constexpr size_t kInquiryBytes = 256;

inline constexpr int kMaxReportedLuns = 1023;  // what an 8192-byte REPORT LUNS answer holds
inline constexpr int kProbedLuns = 256;

// With `useReportLuns`, asks LUN 0 for its REPORT LUNS list and sends each
// listed LUN an INQUIRY; when that is off or fails, probes the single-level
// LUNs 0-255 with INQUIRY and keeps those whose peripheral qualifier is 000 or
// 001. A command counts when the request succeeds with SCSI status 0.
std::vector<DiscoveredLun> DiscoverLuns(AdapterDevice& device, uint32_t fcId, bool useReportLuns);

}  // namespace driver
