/*
 * Copies the three referenced values into dialog members, lets the data exchange move and check
 * them, and on OK writes back those that differ. The references stay untouched until all the range
 * checks have passed.
 */
#include "ui/perf_dialog.h"

#include "model/packed_values.h"
#include "platform/dialog/data_exchange.h"
#include "platform/log/debug_message.h"
#include "resources/resource.h"

namespace {

// Stores value into field when it differs, and marks the adapter changed.
void Store(uint32_t value, uint32_t& field, int& modified) {
    // An equal value leaves the flag alone, so OK without a change does not mark the adapter, and
    // an earlier mark is kept.
    if (value == field) return;
    field = value;
    modified = 1;
}

}  // namespace

PerfDialog::PerfDialog(uint32_t& interruptCoalesce, uint32_t& iosPerInterrupt, uint32_t& hgpOffset,
                       int& modified)
    : dlg::Dialog(IDD_PERFORMANCE),
      m_InterruptCoalesce(interruptCoalesce),
      m_IosPerInterrupt(iosPerInterrupt),
      m_HgpOffset(hgpOffset),
      m_Modified(modified) {
    logging::DebugMessage("Entering PerfDialog: IC %x, IpI %x, Hgp %x", interruptCoalesce,
                          iosPerInterrupt, hgpOffset);
    const CoalesceParts parts = UnpackCoalesce(interruptCoalesce);
    m_MaxLatency = parts.maxLatency;
    m_MinIos = parts.minIos;
    m_MaxIos = iosPerInterrupt;
    // Only zero or nonzero is kept from the offset; OK writes kHostPointersOffset for a checked
    // box.
    m_HostPointers = hgpOffset != 0 ? 1 : 0;
}

// Each range check directly follows the exchange of its own field, because it tests the value just
// read.
void PerfDialog::DoDataExchange(dlg::DataExchange& dx) {
    dlg::DDX_Text(dx, IDC_MAX_LATENCY, m_MaxLatency);
    dlg::DDV_MinMaxUInt(dx, m_MaxLatency, 0, kMaxLatencyLimit);
    dlg::DDX_Text(dx, IDC_MAX_IOS, m_MaxIos);
    dlg::DDV_MinMaxUInt(dx, m_MaxIos, 0, kMaxIosLimit);
    dlg::DDX_Text(dx, IDC_MIN_IOS, m_MinIos);
    dlg::DDV_MinMaxUInt(dx, m_MinIos, 0, kMinIosLimit);
    dlg::DDX_Check(dx, IDC_HOST_POINTERS, m_HostPointers);
}

void PerfDialog::OnOK() {
    if (!UpdateData(true)) return;
    // A latency of 5 and a minimum of 16 give 0x510: 5 in bits 8-14 and 16 in bits 0-7.
    const uint32_t ic = PackCoalesce({m_MaxLatency, m_MinIos});
    const uint32_t ipi = m_MaxIos;
    const uint32_t hgp = m_HostPointers ? kHostPointersOffset : 0;
    logging::DebugMessage("PerfDialog::OnOK: IC %x IpI %x Hgp %x", ic, ipi, hgp);
    Store(ic, m_InterruptCoalesce, m_Modified);
    Store(ipi, m_IosPerInterrupt, m_Modified);
    Store(hgp, m_HgpOffset, m_Modified);
    EndDialog(dlg::IDOK);
}
