/*
 * Reads and writes two values of the driver's service key and parses a typed node ID. A default
 * setting is represented by an absent value, so reading starts from the defaults and writing
 * deletes what equals them.
 */
#include "model/node_wwn_settings.h"

#include "model/registry_paths.h"
#include "platform/registry/registry.h"

namespace {

constexpr size_t kMaxNodeIdDigits = 8;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<NodeWwnSettings> ReadNodeWwnSettings() {
    reg::Key service;
    if (reg::OpenKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kRead, service) !=
        reg::kSuccess) {
        return std::nullopt;
    }
    NodeWwnSettings settings;
    uint32_t value = 0;
    // A failed query leaves nodeId empty, which keeps "not stored" distinct from a stored 0.
    if (reg::QueryDword(service, kNodeIdValue, value) == reg::kSuccess) settings.nodeId = value;
    if (reg::QueryDword(service, kUniqueNodeWwnsValue, value) == reg::kSuccess)
        settings.unique = value != 0;
    return settings;
}

bool WriteNodeWwnSettings(const NodeWwnSettings& settings) {
    reg::Key service;
    if (reg::OpenKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service) !=
        reg::kSuccess) {
        return false;
    }
    // Opened before the first change so that both values belong to it. The results of the single
    // calls are not looked at; Commit decides.
    reg::WriteBatch batch;
    if (settings.nodeId)
        reg::SetDword(service, kNodeIdValue, *settings.nodeId);
    else
        reg::DeleteValue(service, kNodeIdValue);
    if (settings.unique)
        reg::SetDword(service, kUniqueNodeWwnsValue, 1);
    else
        reg::DeleteValue(service, kUniqueNodeWwnsValue);
    if (batch.Commit() != reg::kSuccess) return false;
    // Flushed only after the commit, when there is something to put on disk.
    reg::FlushKey(service);
    return true;
}

std::optional<uint32_t> ParseNodeId(std::string_view text) {
    if (text.empty() || text.size() > kMaxNodeIdDigits) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        // Each digit adds four bits, so eight fill the value without loss: "1F" gives 1 * 16 + 15
        // = 31. A "0x" prefix is refused at the x.
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}
