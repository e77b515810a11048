/*
 * Works out which SCSI IDs are free and which nodes may be bound, and formats a node as the list
 * shows it.
 */
#include "model/binding_rules.h"

#include <algorithm>
#include <cstdio>

#include "driver/records.h"

ScsiIdSet FreeScsiIds(std::span<const int> takenIds) {
    ScsiIdSet ids;
    ids.set();
    for (int id : takenIds) {
        // The range test comes first because bitset::reset throws for a position outside the set.
        if (id >= 0 && id < kMaxScsiIds) ids.reset(size_t(id));
    }
    return ids;
}

std::vector<OfferableNode> OfferableNodes(Adapter& adapter, bool allowMultiplePaths) {
    driver::AdapterDevice& device = adapter.Device();
    // The list must be refreshed before Nodes() is read, or the mapped and claimed marks tested
    // below could be out of date.
    device.RefreshNodeList();
    std::vector<OfferableNode> offered;
    for (const driver::NodeRecord& node : device.Nodes()) {
        if (node.mapped || !(node.flags & driver::kNodeTarget)) continue;
        if (!allowMultiplePaths && node.claimed) continue;
        const driver::Wwn wwpn = driver::NodeWwpn(node);
        // An empty presence text means the node is not offered.
        if (*device.NodePresence(wwpn) != '\0') offered.push_back({wwpn, node.fcId});
    }
    // Fixed-width upper-case digits (FC IDs have 24 bits): number order is the
    // order of the texts.
    std::sort(offered.begin(), offered.end(), [](const OfferableNode& a, const OfferableNode& b) {
        const uint64_t x = a.wwpn.Key(), y = b.wwpn.Key();
        return x < y || (x == y && a.fcId < b.fcId);
    });
    return offered;
}

std::string NodeEntryText(const OfferableNode& node) {
    char line[40];
    std::snprintf(line, sizeof line, "%08X%08X   %06X", node.wwpn.high, node.wwpn.low, node.fcId);
    return line;
}
