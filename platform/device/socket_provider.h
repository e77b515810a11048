// Devices served by the simulator daemon on its socket DIR/pmrport.sock. A
// provider keeps one connection that carries every device it opens; each
// request names its device.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/device/device.h"
#include "platform/device/wire.h"

namespace dev {

std::shared_ptr<Provider> MakeSocketProvider(std::string directory);
// The kind "socket:DIR", for RegisterProviderKind.
ProviderKind SocketProviderKind();

// The daemon's device socket in a directory.
std::string DeviceSocketPath(const std::string& directory);
// The daemon's control socket in a directory (its journal).
std::string ControlSocketPath(const std::string& directory);

// How long a request waits for its answer: PMRPORT_TIMEOUT in seconds (a
// decimal number, 0.01 to 3600), 5 when unset. A bad value is said once on
// stderr and the default is used.
std::chrono::milliseconds RequestTimeout();

// Connects to a Unix stream socket, waiting for it to take the connection at
// most until the deadline: a descriptor in non-blocking mode, or -1 with
// `error` set (21 nothing listens, 1460 not taken in time, 5 not accessible,
// 206 path too long).
int ConnectSocket(const std::string& path, wire::Clock::time_point deadline, uint32_t& error);

}  // namespace dev
