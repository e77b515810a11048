#include "ui/lun_mapping.h"

#include <utility>

LunMapping::LunMapping(bool useReportLuns, bool showDisableButton)
    : dlg::Dialog(IDD_LUN_MAPPING),
      m_UseReportLuns(useReportLuns),
      m_ShowDisableButton(showDisableButton) {}

LunMapping::~LunMapping() = default;

void LunMapping::SetTarget(int scsiId, std::string wwn, uint32_t fcId) {
    m_ScsiId = scsiId;
    m_Wwn = std::move(wwn);
    m_FcId = fcId;
}
