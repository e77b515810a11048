/*
 * Builds and searches an open-addressing hash table with linear probing, whose slots hold
 * positions in the caller's node list. The list is viewed, not copied, so it must stay in place
 * and unchanged until the next Build or Clear.
 */
#include "driver/node_index.h"

namespace driver {

size_t NodeIndex::Slot(uint64_t key) const {
    // Fibonacci hashing: WWPNs of one vendor differ mostly in their low bits.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> m_Shift);
}

void NodeIndex::Build(std::span<const NodeRecord> nodes) {
    m_Nodes = nodes;
    m_Slots.clear();
    m_Duplicates = false;
    if (nodes.empty()) return;

    // At most half full, so probes stay short.
    int bits = 4;
    while ((size_t{1} << bits) < nodes.size() * 2) ++bits;
    // Slot keeps the top `bits` bits of the product: 20 nodes ask for 40 slots, so bits ends at 6,
    // with 64 slots and a shift of 58.
    m_Shift = 64 - bits;
    m_Slots.assign(size_t{1} << bits, kNone);
    size_t mask = m_Slots.size() - 1;

    for (uint32_t i = 0; i < nodes.size(); ++i) {
        uint64_t key = NodeWwpn(nodes[i]).Key();
        for (size_t s = Slot(key);; s = (s + 1) & mask) {
            if (m_Slots[s] == kNone) {
                m_Slots[s] = i;
                break;
            }
            if (NodeWwpn(nodes[m_Slots[s]]).Key() == key) {  // the first one stays
                m_Duplicates = true;
                break;
            }
        }
    }
}

void NodeIndex::Clear() {
    m_Nodes = {};
    m_Slots.clear();
    m_Duplicates = false;
}

uint32_t NodeIndex::Find(Wwn wwpn) const {
    // An empty table has no slot to probe, and m_Shift may still be 64, an undefined shift for a
    // 64-bit value.
    if (m_Slots.empty()) return kNone;
    uint64_t key = wwpn.Key();
    size_t mask = m_Slots.size() - 1;
    for (size_t s = Slot(key);; s = (s + 1) & mask) {
        uint32_t i = m_Slots[s];
        if (i == kNone || NodeWwpn(m_Nodes[i]).Key() == key) return i;
    }
}

}  // namespace driver
