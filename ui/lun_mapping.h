// "Lun Mapping": the LUN map of one bound target, with the LUNs that the
// target reports. Every edit is queued on the adapter at once; "Done" and
// "Cancel" both just close.
#pragma once

#include <cstdint>
#include <string>

#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/mapping_edit.h"
#include "platform/dialog/dialog.h"
#include "resources/resource.h"
#include "ui/lun_entries.h"

namespace dlg {
class ListBox;
}

class LunMapping : public dlg::Dialog {
  public:
    LunMapping(bool useReportLuns, bool showDisableButton);
    ~LunMapping() override;

    // The rules the edits follow; the dialog opens only while LUN mapping is on.
    void SetAdapter(Adapter& adapter, EditRules rules = {false, true}) {
        m_Adapter = &adapter;
        m_Rules = rules;
    }
    // The target: its SCSI ID, its WWN (16 upper-case hex digits) and its FC ID
    // (0 when the node list does not hold it).
    void SetTarget(int scsiId, std::string wwn, uint32_t fcId);

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(dlg::DataExchange& dx) override;
    void PostNcDestroy() override;

    void OnAddLun();
    void OnModifyLun();
    void OnDeleteLun();
    void OnDisableLunMapping();
    void OnSelchangeLunList();
    void OnSelcancelLunList();

    const LunTable& Luns() const { return m_Luns; }
    const UsedNtLuns& UsedLuns() const { return m_UsedNtLuns; }
    bool Disabled() const { return m_Disabled; }

  private:
    void DiscoverLuns();
    void ShowStoredMap();
    void ShowSwitchedOff();
    void ShowSwitchedOn();
    void EnableEditButtons(bool enable);
    MappingEdit Edit() const;
    bool Refused(const EditResult& result) const;

    bool m_UseReportLuns;
    bool m_ShowDisableButton;
    Adapter* m_Adapter = nullptr;
    EditRules m_Rules;
    driver::Wwn m_Target{};
    int m_ScsiId = 0;
    std::string m_ScsiIdText;
    std::string m_Wwn;
    uint32_t m_FcId = 0;
    bool m_Disabled = false;
    dlg::ListBox* m_List = nullptr;  // 1067, bound when the window is made
    UsedNtLuns m_UsedNtLuns;
    LunTable m_Luns;
};
