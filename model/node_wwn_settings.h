// The driver's node name settings of the service key: "NodeId", the lower
// half of the node name, and "UniqueNodeWwns". The Change Node World Wide
// Name dialog and pmrctl node-wwn read and write them here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr const char* kNodeIdValue = "NodeId";
inline constexpr const char* kUniqueNodeWwnsValue = "UniqueNodeWwns";

struct NodeWwnSettings {
    std::optional<uint32_t> nodeId;  // none: the value is not stored
    bool unique = false;
};

// What the service key holds; nothing when it cannot be opened.
std::optional<NodeWwnSettings> ReadNodeWwnSettings();
// Both values change together (a missing NodeId and a unique flag that is
// off are deleted); false when the service key cannot be opened or the hive
// did not take the change (then neither is stored).
bool WriteNodeWwnSettings(const NodeWwnSettings& settings);

// A NodeId as typed: up to 8 hexadecimal digits, either case. Nothing for an
// empty text or one that is not such a number.
std::optional<uint32_t> ParseNodeId(std::string_view text);
