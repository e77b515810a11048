// "MAP LUN": picks one Fibre Channel LUN of the target and the NT LUN to give
// it. Add mode offers the discovered LUNs not yet mapped; modify mode the one
// LUN of the entry being changed.
#pragma once

#include <optional>
#include <string>

#include "platform/dialog/dialog.h"
#include "platform/dialog/notification.h"
#include "resources/resource.h"
#include "ui/lun_entries.h"

namespace dlg {
class ComboBox;
class ListView;
}  // namespace dlg

// What OK hands back: the FC LUN text of the row and the NT LUN, 0 to 255,
// or -1 for "Deleted".
struct SelectLunResult {
    std::string fcLun;
    int ntLun = -1;
};

class SelectLun : public dlg::Dialog {
  public:
    explicit SelectLun(const LunTable& luns);
    ~SelectLun() override;

    // Modify mode: the entry's FC LUN text and NT LUN (-1: deleted). Add mode
    // (no FC LUN): the NT LUN is taken as -1. OK marks the chosen NT LUN in
    // `used` and fills `result`.
    void Prepare(std::optional<std::string> presetFcLun, int presetNtLun, UsedNtLuns& used,
                 SelectLunResult& result);

    bool OnInitDialog() override;
    void OnClickLunList(const dlg::Notification& notification);
    void OnSelchangeNtLun();
    void OnOk();

    bool AddMode() const { return !m_PresetFcLun.has_value(); }

    bool m_NtLunSelected = false;  // the user has changed the combo box

  private:
    void FillRows();
    void FillNtLuns();

    const LunTable& m_Luns;
    std::optional<std::string> m_PresetFcLun;
    int m_PresetNtLun = -1;
    UsedNtLuns* m_Used = nullptr;
    SelectLunResult* m_Result = nullptr;
    dlg::ListView* m_List = nullptr;
    dlg::ComboBox* m_NtLun = nullptr;
};
