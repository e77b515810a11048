// The rules the window's binding dialogs follow, for every caller: which SCSI
// IDs a binding may take and which nodes may be bound.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/mapping_store.h"

// One bit per SCSI ID 0-127, set = offered.
using ScsiIdSet = std::bitset<kMaxScsiIds>;

// Every ID but the taken ones (IDs outside 0-127 are passed over).
ScsiIdSet FreeScsiIds(std::span<const int> takenIds);

struct OfferableNode {
    driver::Wwn wwpn;
    uint32_t fcId = 0;
};

// The nodes "Select World Wide Name" offers: targets not bound yet, present
// over some path, and not claimed by another path unless multiple paths are
// allowed; by WWPN, then FC ID, as the list sorts their texts. Re-reads the
// node list from the driver.
std::vector<OfferableNode> OfferableNodes(Adapter& adapter, bool allowMultiplePaths);

// How the list shows a node: "%08X%08X   %06X" (WWPN, FC ID).
std::string NodeEntryText(const OfferableNode& node);
