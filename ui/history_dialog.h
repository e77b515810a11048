// "Configuration History": the change sets recorded in the hive, newest
// first, the values of the one selected, and Roll Back, which asks first
// and then does what pmrctl rollback does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/registry/history.h"

class HistoryDialog : public dlg::Dialog {
  public:
    HistoryDialog();

    bool OnInitDialog() override;
    void OnSelchangeSets();
    void OnRollBack();

    // True once a rollback was stored: the main window reads its adapters again.
    bool RolledBack() const { return m_RolledBack; }

  private:
    void LoadSets();

    std::vector<reg::ChangeSet> m_Sets;
    bool m_RolledBack = false;
};

// How many change sets the list shows.
inline constexpr size_t kHistoryShown = 200;
