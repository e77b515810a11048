// The SCSI IDs offered for a binding, from the main window's target list.
#pragma once

#include "model/binding_rules.h"
#include "platform/dialog/list_box.h"

// Every ID except those of the target list's entries; the entry at `except`
// (-1: none) keeps its ID offered.
ScsiIdSet FreeScsiIds(const dlg::ListBox& targets, int except = -1);
