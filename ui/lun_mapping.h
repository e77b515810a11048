// "Lun Mapping": the LUN map of one bound target, with the LUNs that the
// target reports.
#pragma once

#include <cstdint>
#include <string>

#include "model/adapter.h"
#include "platform/dialog/dialog.h"
#include "resources/resource.h"

class LunMapping : public dlg::Dialog {
  public:
    LunMapping(bool useReportLuns, bool showDisableButton);
    ~LunMapping() override;

    void SetAdapter(Adapter& adapter) { m_Adapter = &adapter; }
    // The target: its SCSI ID, its WWN (16 upper-case hex digits) and its FC ID
    // (0 when the node list does not hold it).
    void SetTarget(int scsiId, std::string wwn, uint32_t fcId);

  private:
    bool m_UseReportLuns;
    bool m_ShowDisableButton;
    Adapter* m_Adapter = nullptr;
    int m_ScsiId = 0;
    std::string m_Wwn;
    uint32_t m_FcId = 0;
};
