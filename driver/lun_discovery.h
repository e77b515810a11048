// Finding the LUNs a target has, with SCSI commands sent through the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/adapter_device.h"
#include "driver/scsi.h"

namespace driver {

// A LUN found, with its vendor, product and revision (INQUIRY data bytes 8-35).
struct DiscoveredLun : scsi::FcLun {
    std::optional<std::string> inquiry;

    friend bool operator==(const DiscoveredLun&, const DiscoveredLun&) = default;
};

// The commands discovery sends: REPORT LUNS for 8192 bytes, a standard
// INQUIRY for 255.
inline constexpr size_t kReportLunsBytes = 8192;
inline constexpr size_t kInquiryBytes = 256;
inline constexpr scsi::Cdb12 kReportLunsCdb = scsi::ReportLunsCdb(kReportLunsBytes);
inline constexpr scsi::Cdb6 kInquiryCdb = scsi::InquiryCdb(kInquiryBytes - 1);

// What an 8192-byte REPORT LUNS answer holds.
inline constexpr int kMaxReportedLuns =
    (kReportLunsBytes - scsi::kReportLunsHeaderBytes) / scsi::kLunBytes;
inline constexpr int kProbedLuns = 256;

// With `useReportLuns`, asks LUN 0 for its REPORT LUNS list and sends each
// listed LUN an INQUIRY; when that is off or fails, probes the single-level
// LUNs 0-255 with INQUIRY and keeps those whose peripheral qualifier is 000 or
// 001. A command counts when the request succeeds with SCSI status 0.
std::vector<DiscoveredLun> DiscoverLuns(AdapterDevice& device, uint32_t fcId, bool useReportLuns);

}  // namespace driver
