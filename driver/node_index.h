// Finds the first node with a given WWPN in constant time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/records.h"
#include "driver/wwn.h"

namespace driver {

// An open-addressing table from WWPN to the position of its first record in
// the node list it was built from. Rebuilt whenever the list is re-read.
class NodeIndex {
  public:
    static constexpr uint32_t kNone = UINT32_MAX;

    void Build(std::span<const NodeRecord> nodes);
    void Clear();
    // Position of the first node with this WWPN, or kNone.
    uint32_t Find(Wwn wwpn) const;
    // Whether some WWPN appears more than once in the list.
    bool HasDuplicates() const { return m_Duplicates; }

  private:
    size_t Slot(uint64_t key) const;

    std::span<const NodeRecord> m_Nodes;
    std::vector<uint32_t> m_Slots;  // positions, kNone for an empty slot
    int m_Shift = 64;
    bool m_Duplicates = false;
};

inline Wwn NodeWwpn(const NodeRecord& node) {
    return {node.wwpnHigh, node.wwpnLow};
}

}  // namespace driver
