// Reading the simulator daemon's journal over its control socket.
#pragma once

#include <string>

#include "sim/journal_wire.h"
#include "sim/simulator.h"

namespace sim {

// The journal of the daemon serving `directory`. False with a message naming
// the directory when no daemon answers there or the connection fails.
bool ReadDaemonJournal(const std::string& directory, const wire::JournalQuery& query,
                       JournalPage& page, std::string& error);

}  // namespace sim
