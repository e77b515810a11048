#include "ui/scsi_id_set.h"

#include "model/mapping_texts.h"

ScsiIdSet FreeScsiIds(const dlg::ListBox& targets, int except) {
    ScsiIdSet ids;
    ids.set();
    for (int i = 0; i < targets.GetCount(); ++i) {
        if (i == except) continue;
        if (const auto entry = ParseTargetEntry(targets.GetText(i)))
            ids.reset(size_t(entry->scsiId));
    }
    return ids;
}
