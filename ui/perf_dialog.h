// "Performance Parameters": interrupt coalescing, completions per interrupt
// and host pointers of the selected adapter, edited in its record.
#pragma once

#include <cstdint>

#include "platform/dialog/dialog.h"

class PerfDialog : public dlg::Dialog {
  public:
    // The record's InterruptCoalesce, IosPerInterrupt and HgpOffset, and the
    // main window's m_Modified; all must outlive the dialog.
    PerfDialog(uint32_t& interruptCoalesce, uint32_t& iosPerInterrupt, uint32_t& hgpOffset,
               int& modified);

    void DoDataExchange(dlg::DataExchange& dx) override;
    void OnOK() override;

    uint32_t m_MaxLatency = 0;  // ms, bits 8-14 of InterruptCoalesce
    uint32_t m_MinIos = 0;      // bits 0-7 of InterruptCoalesce
    uint32_t m_MaxIos = 0;      // IosPerInterrupt
    int m_HostPointers = 0;     // HgpOffset is not 0

  private:
    uint32_t& m_InterruptCoalesce;
    uint32_t& m_IosPerInterrupt;
    uint32_t& m_HgpOffset;
    int& m_Modified;
};
