// An adapter's static poll list and its target bindings (SCSI ID to WWN), as
// typed values: what a save stores and what pmrctl shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "driver/wwn.h"

inline constexpr int kMaxPollEntries = 512;
inline constexpr int kMaxScsiIds = 128;

struct TargetBinding {
    int scsiId;
    driver::Wwn wwn;
    friend bool operator==(const TargetBinding&, const TargetBinding&) = default;
};

class MappingStore {
  public:
    // The poll addresses in stored order.
    std::span<const uint32_t> PollList() const { return {m_PollList.data(), m_PollCount}; }
    // Appends an address; false, and nothing changed, when the list holds 512.
    bool AddPollAddress(uint32_t address);
    // Removes the first entry holding the address; false when none does.
    bool RemovePollAddress(uint32_t address);
    // The list in the window's order: by its entries' text, as a sorted list box holds it.
    void SortPollList();
    void ClearPollList() { m_PollCount = 0; }

    // The WWN bound to a SCSI ID; 0 for an unbound or out-of-range ID.
    driver::Wwn TargetAt(int scsiId) const;
    static bool IsBound(driver::Wwn wwn) { return wwn.high != 0 || wwn.low != 0; }
    // Binds scsiId (0-127) to wwn, replacing what it held; a WWN of 0 unbinds.
    // False for an ID outside 0-127.
    bool Bind(int scsiId, driver::Wwn wwn);
    void ClearBindings() { m_Targets.fill({}); }
    // The lowest SCSI ID bound to wwn; -1 when none is.
    int IdOf(driver::Wwn wwn) const;
    // The bound IDs in ascending order.
    std::vector<TargetBinding> Bindings() const;

  private:
    std::array<uint32_t, kMaxPollEntries> m_PollList{};
    size_t m_PollCount = 0;
    std::array<driver::Wwn, kMaxScsiIds> m_Targets{};
};
