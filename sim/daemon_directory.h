// The daemon's sockets directory and its listening sockets.
#pragma once

#include <string>

namespace sim {

// The directory exists, or is made, for this user alone, and no folder above
// it can be changed by another user: such a user could put a socket of its
// own in place of the daemon's, or the directory in place of this one.
// False with the reason.
bool PrepareDirectory(const std::string& path, std::string& error);

// A non-blocking listening socket at `path`, owner-only. A socket file left
// by a daemon that died is replaced; a live one is an error.
int Listen(const std::string& path, std::string& error);

}  // namespace sim
