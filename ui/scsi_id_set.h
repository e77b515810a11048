// The SCSI IDs offered for a binding: one bit per ID 0-127, set = offered.
#pragma once

#include <bitset>

#include "model/mapping_store.h"
#include "platform/dialog/list_box.h"

using ScsiIdSet = std::bitset<kMaxScsiIds>;

// Every ID except those of the target list's entries; the entry at `except`
// (-1: none) keeps its ID offered.
ScsiIdSet FreeScsiIds(const dlg::ListBox& targets, int except = -1);
