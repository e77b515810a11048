// pmrport-sim: the simulator behind one Unix socket per device.
#pragma once

#include <string>

namespace sim {

// Serves the fabric FILE in DIR until SIGTERM or SIGINT, then removes the
// sockets. Returns the process exit code (0, or 2 when it cannot start, with
// the reason on stderr).
int RunDaemon(const std::string& fabricPath, const std::string& directory);

}  // namespace sim
