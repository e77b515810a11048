#include "model/binding_rules.h"

#include <string_view>

namespace {

// A node entry begins with the node's WWPN, 16 digits.
constexpr size_t kWwnDigits = 16;

}  // namespace

ScsiIdSet FreeScsiIds(std::span<const int> takenIds) {
    ScsiIdSet ids;
    ids.set();
    for (int id : takenIds) {
        if (id >= 0 && id < kMaxScsiIds) ids.reset(size_t(id));
    }
    return ids;
}

std::vector<std::string> OfferableNodes(Adapter& adapter, bool allowMultiplePaths) {
    std::vector<std::string> entries;
    std::string text;
    // Index 0 re-reads the node list from the driver.
    for (int index = 0; adapter.NextMappableNode(allowMultiplePaths, index, text); ++index) {
        const std::string_view wwpn = std::string_view(text).substr(0, kWwnDigits);
        if (*adapter.NodePresence(wwpn) != '\0') entries.push_back(text);
    }
    return entries;
}
