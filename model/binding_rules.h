// The rules the window's binding dialogs follow, for every caller: which SCSI
// IDs a binding may take and which nodes may be bound.
#pragma once

#include <bitset>
#include <span>
#include <string>
#include <vector>

#include "model/adapter.h"
#include "model/mapping_store.h"

// One bit per SCSI ID 0-127, set = offered.
using ScsiIdSet = std::bitset<kMaxScsiIds>;

// Every ID but the taken ones (IDs outside 0-127 are passed over).
ScsiIdSet FreeScsiIds(std::span<const int> takenIds);

// The nodes "Select World Wide Name" offers, as "%08X%08X   %06X" (WWPN, FC
// ID): targets not bound yet, present, and not claimed by another path
// unless multiple paths are allowed. Re-reads the node list from the driver.
std::vector<std::string> OfferableNodes(Adapter& adapter, bool allowMultiplePaths);
