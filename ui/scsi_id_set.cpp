/*
 * Collects the SCSI IDs parsed from the list's rows for the model's rule; a row that does not
 * parse takes none.
 */
#include "ui/scsi_id_set.h"

#include <vector>

#include "model/mapping_texts.h"

ScsiIdSet FreeScsiIds(const dlg::ListBox& targets, int except) {
    std::vector<int> taken;
    for (int i = 0; i < targets.GetCount(); ++i) {
        if (i == except) continue;
        if (const auto entry = ParseTargetEntry(targets.GetText(i))) taken.push_back(entry->scsiId);
    }
    return FreeScsiIds(taken);
}
