// "Select Scsi Id": shows a WWN and the SCSI IDs still free; the caller's
// result receives the ID chosen, or -1 when none is selected at OK.
#pragma once

#include <string>

#include "platform/dialog/dialog.h"
#include "ui/scsi_id_set.h"

class SelectScsiId : public dlg::Dialog {
  public:
    SelectScsiId();

    // Before DoModal. The set and the result belong to the caller; the
    // result's value on entry is the ID to start on (-1: the lowest offered).
    void SetWwn(std::string wwn) { m_Wwn = std::move(wwn); }
    void SetIds(const ScsiIdSet& ids) { m_Ids = &ids; }
    void SetResult(int& result) { m_Result = &result; }

    bool OnInitDialog() override;
    void OnOK() override;

  private:
    std::string m_Wwn;
    const ScsiIdSet* m_Ids = nullptr;
    int* m_Result = nullptr;
};
