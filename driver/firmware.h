// Sending a firmware image file to an adapter.
#pragma once

#include <cstdint>
#include <string>

#include "driver/adapter_device.h"

namespace driver {

// The largest image sent: what the driver channel carries in one request
// (4 MiB, the payload bound of the daemon's frames). A larger file is refused
// unread with kImageTooLarge.
inline constexpr uint64_t kMaxFirmwareImageBytes = uint64_t{4} << 20;
inline constexpr const char* kImageTooLarge = "Image larger than 4 MiB";

// Reads the file whole and sends it unchanged with the firmware request.
// Returns the outcome line: "Could not open file" (also for anything but a
// regular file, which is opened without waiting for a writer), kImageTooLarge,
// "Could not get buffer", "Error Reading File", "Error occurred during
// IOCTL: %d\n", "Download Successful!!" or the text the driver answered.
//
// The file is refused ("Could not open file") while another program has it
// open for writing, and writers wait while it is read. This rests on a read
// lease, which needs the file's owner (or CAP_LEASE): for other users' files
// the check is skipped.
std::string DownloadFirmwareFile(AdapterDevice& device, const std::string& path);

}  // namespace driver
