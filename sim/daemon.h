// pmrport-sim: the simulator behind one Unix socket that carries every device.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

// The journal keeps the last entries up to both bounds; older ones are dropped
// and counted.
inline constexpr size_t kDaemonJournalEntries = 100000;
inline constexpr size_t kDaemonJournalInputBytes = 16u << 20;

// What the daemon spends on its clients. A client is one connection, whatever
// number of devices it opens on it. Clients past `connections` are refused
// with error 21; a frame must arrive whole, and a reply be taken whole,
// within `idleSeconds`, and a connection silent that long is closed;
// requests that would hold more than `inFlightBytes` of bodies, outputs and
// journal copies at once fail with error 8.
struct DaemonLimits {
    size_t connections = 64;
    long idleSeconds = 60;
    size_t inFlightBytes = size_t{64} << 20;
};

// Serves the fabric FILE in DIR until SIGTERM or SIGINT, then removes the
// sockets. Keeps a journal of every open, request and close, readable on the
// control socket DIR/pmrport-sim.sock. Returns the process exit code (0, or 2
// when it cannot start, with the reason on stderr).
int RunDaemon(const std::string& fabricPath, const std::string& directory,
              size_t journalEntries = kDaemonJournalEntries, const DaemonLimits& limits = {});

}  // namespace sim
