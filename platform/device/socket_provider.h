// Devices served by the simulator daemon: DIR/pmrport_N.sock, one connection
// per open device.
#pragma once

#include <memory>
#include <string>

#include "platform/device/device.h"

namespace dev {

std::shared_ptr<Provider> MakeSocketProvider(std::string directory);

// The socket of device n in a directory.
std::string SocketPath(const std::string& directory, int n);

}  // namespace dev
