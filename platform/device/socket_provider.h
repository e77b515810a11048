// Devices served by the simulator daemon: DIR/pmrport_N.sock, one connection
// per open device.
#pragma once

#include <memory>
#include <string>

#include "platform/device/device.h"

namespace dev {

std::shared_ptr<Provider> MakeSocketProvider(std::string directory);
// The kind "socket:DIR", for RegisterProviderKind.
ProviderKind SocketProviderKind();

// The socket of device n in a directory.
std::string SocketPath(const std::string& directory, int n);
// The daemon's control socket in a directory (its journal).
std::string ControlSocketPath(const std::string& directory);

}  // namespace dev
