/*
 * Moves mapping data between an adapter's registry values and the typed MappingStore, and applies
 * the edits queued for a save. Reading is lenient: a missing or wrongly typed value counts as
 * absent, and values that are not bindings are passed over. StoreChanges works through the queue
 * in order and hands each LUN edit to ApplyLunChange, which reads, edits and rewrites one target's
 * map. A last pass then brings the binding values in line with the store. An empty poll list or
 * LUN map is represented by having no value at all.
 */
#include "model/mapping_key.h"

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "driver/wwn.h"
#include "model/lun_map.h"
#include "model/registry_paths.h"
#include "platform/bytes/byte_order.h"
#include "platform/log/debug_message.h"

namespace {

constexpr size_t kPollListBytes = kMaxPollEntries * 4;
constexpr size_t kValueNameCapacity = 40;

std::string LunMapName(std::string_view wwn) {
    return "LunMapping" + std::string(wwn);
}

// kMissing also covers a value of another type and read failures other than length. kTooLong stays
// separate because taking it for an empty map would let an add overwrite entries that are still
// stored.
enum class MapRead { kRead, kMissing, kTooLong };

// Reads a LUN map value of at most kLunMapCapacity bytes.
MapRead ReadMapValue(const reg::Key& scsiMap, std::string_view name, size_t capacity,
                     std::vector<std::byte>& bytes) {
    bytes.assign(capacity, std::byte{0});
    uint32_t type = 0;
    uint32_t length = uint32_t(capacity);
    const reg::Status status = reg::QueryValue(scsiMap, name, &type, bytes, &length);
    if (status == reg::kMoreData) {
        bytes.clear();
        return MapRead::kTooLong;
    }
    if (status != reg::kSuccess || type != reg::kBinary) {
        bytes.clear();
        return MapRead::kMissing;
    }
    // The query leaves the stored size in length. Cutting the buffer to it keeps the zero padding
    // from being decoded as extra entries.
    bytes.resize(length);
    return MapRead::kRead;
}

void WriteMapValue(const reg::Key& scsiMap, std::string_view name,
                   std::span<const LunMapEntry> entries) {
    if (entries.empty()) {
        reg::DeleteValue(scsiMap, name);
        return;
    }
    reg::SetValue(scsiMap, name, reg::kBinary, EncodeLunMap(entries));
}

}  // namespace

size_t MappingKey::ReadLunMap(std::string_view wwn, std::span<std::byte> buffer) const {
    reg::Key scsiMap;
    if (reg::OpenKey(m_Key, kScsiMapKey, reg::Access::kAll, scsiMap) != reg::kSuccess) return 0;
    uint32_t type = 0;
    uint32_t length = uint32_t(buffer.size());
    if (reg::QueryValue(scsiMap, LunMapName(wwn), &type, buffer, &length) != reg::kSuccess ||
        type != reg::kBinary) {
        return 0;
    }
    // An empty buffer only asks for the size: a map it cannot hold reads as none.
    return length <= buffer.size() ? length : 0;
}

void MappingKey::ReadPollList(MappingStore& store) const {
    std::byte buffer[kPollListBytes];
    uint32_t type = 0;
    uint32_t length = sizeof buffer;
    // Cleared before the query, so a missing or non-binary value leaves an empty list rather than
    // the previous one.
    store.ClearPollList();
    if (reg::QueryValue(m_Key, kPollListValue, &type, buffer, &length) != reg::kSuccess ||
        type != reg::kBinary) {
        return;
    }
    // Whole 32-bit entries only: 10 stored bytes give two addresses and the last two bytes are
    // ignored.
    for (uint32_t i = 0; i < length / 4; ++i) {
        store.AddPollAddress(byte_order::LoadLe32(buffer + 4 * i));
    }
}

void MappingKey::WritePollList(const MappingStore& store) const {
    const std::span<const uint32_t> polls = store.PollList();
    if (polls.empty()) {
        reg::DeleteValue(m_Key, kPollListValue);
        return;
    }
    std::byte buffer[kPollListBytes];
    // The store holds at most kMaxPollEntries addresses, so they fit the buffer. Little-endian
    // order matches what ReadPollList decodes.
    for (size_t i = 0; i < polls.size(); ++i) byte_order::StoreLe32(buffer + 4 * i, polls[i]);
    reg::SetValue(m_Key, kPollListValue, reg::kBinary, std::span(buffer, polls.size() * 4));
}

std::optional<std::vector<TargetBinding>> MappingKey::ReadBindings() const {
    reg::Key scsiMap;
    if (reg::OpenKey(m_Key, kScsiMapKey, reg::Access::kAll, scsiMap) != reg::kSuccess)
        return std::nullopt;
    std::vector<TargetBinding> bindings;
    std::string name;
    for (uint32_t index = 0;; ++index) {
        uint32_t type = 0;
        if (reg::EnumValue(scsiMap, index, kValueNameCapacity, name, &type) != reg::kSuccess) {
            break;
        }
        // The LUN maps share this key with the bindings but are binary, so the type check passes
        // over them.
        if (type != reg::kDword) continue;
        uint32_t data = 0;
        if (reg::QueryDword(scsiMap, name, data) != reg::kSuccess) continue;
        // The signed view turns data of 0x80000000 and above negative: 0xFFFFFFFF becomes -1 and
        // is skipped, as is 128.
        const auto scsiId = int32_t(data);
        if (scsiId < 0 || scsiId >= kMaxScsiIds) continue;
        // A name that is not two hexadecimal numbers names no target.
        const auto wwn = driver::ParseWwn(name);
        if (!wwn) continue;
        bindings.push_back({scsiId, *wwn});
    }
    return bindings;
}

// Applies one LUN edit to the map of one target. True means that the edit was carried through to a
// registry call and a rescan is due; false means that the map was left as it was. The map is read
// afresh on each call, so a second edit for the same target builds on what the first one wrote.
bool MappingKey::ApplyLunChange(const reg::Key& scsiMap, const MappingStore& store,
                                const PendingChange& change) const {
    if (change.kind == ChangeKind::kAddLun) {
        logging::DebugMessage("Adapter::WriteValues: about to add lun: %d", int(change.second));
    }
    // A change queued for a target goes to that target, while it is bound.
    driver::Wwn target = change.target;
    // Without a target of its own the change follows whatever the store now holds at its SCSI ID.
    // With one, the ID is not used, so a target that moved from ID 3 to 5 still gets its edit, and
    // one that is no longer bound is dropped.
    if (!MappingStore::IsBound(target)) {
        target = store.TargetAt(change.scsiId);
    } else if (store.IdOf(target) < 0) {
        return false;
    }
    if (!MappingStore::IsBound(target)) return false;
    const std::string name = LunMapName(driver::FormatWwnLower(target));

    if (change.kind == ChangeKind::kSwitchLunMapping) {
        // Switching mapping on removes the whole value, and switching it off replaces the map with
        // the single marker entry. Either way the entries stored before are gone.
        if (change.second == 1) {
            reg::DeleteValue(scsiMap, name);
        } else {
            const LunMapEntry marker = DisabledMarker();
            WriteMapValue(scsiMap, name, std::span(&marker, 1));
        }
        return true;
    }

    const scsi::FcLun lun = change.lun;
    std::vector<std::byte> bytes;
    const MapRead read = ReadMapValue(scsiMap, name, kLunMapCapacity, bytes);
    // A map too long for the edit buffer is never rewritten from a partial view.
    if (read == MapRead::kTooLong) return false;
    std::vector<LunMapEntry> entries = DecodeLunMap(bytes);
    auto same = std::find_if(entries.begin(), entries.end(), [&](const LunMapEntry& e) {
        return e.lunHigh == lun.high && e.lunLow == lun.low;
    });

    if (change.kind == ChangeKind::kDeleteLun) {
        // Nothing to delete means no write and no rescan. Removing the last entry makes
        // WriteMapValue delete the value.
        if (entries.empty() || same == entries.end()) return false;
        entries.erase(same);
        WriteMapValue(scsiMap, name, entries);
        return true;  // the driver is told once the save is stored
    }

    const bool found = same != entries.end();
    logging::DebugMessage("About to make LUN: %x", found ? 1 : 0);
    // An entry flagged deleted is mapped anew rather than kept deleted.
    if (found && (same->flags & kLunDeleted)) {
        // Reusing the entry keeps one entry per LUN. It comes before the size check below, so it
        // works even when the map is full.
        same->ntLun = uint8_t(change.second);
        same->flags = 0;
        WriteMapValue(scsiMap, name, entries);
        return true;
    }
    // A LUN that is already mapped keeps its present number; an add does not change it.
    if (found || entries.size() >= kLunMapMaxEntries) return false;
    entries.push_back({lun.low, lun.high, uint8_t(change.second), 0, 0});
    WriteMapValue(scsiMap, name, entries);
    return true;
}

DriverRequests MappingKey::StoreChanges(const MappingStore& store,
                                        const std::deque<PendingChange>& changes) const {
    DriverRequests requests;
    std::vector<PendingChange>& stored = requests.changes;
    reg::Key scsiMap;
    // Without the key nothing can be written, so the caller gets no changes and no rescan to pass
    // on.
    if (reg::CreateKey(m_Key, kScsiMapKey, reg::Access::kAll, scsiMap) != reg::kSuccess)
        return requests;
    // The binding values this save has written already, with their IDs.
    std::map<std::string, int, std::less<>> written;
    for (const PendingChange& change : changes) {
        switch (change.kind) {
            case ChangeKind::kDeleteBinding: {
                const std::string name = driver::FormatWwn(change.wwn);
                reg::DeleteValue(scsiMap, name);
                reg::DeleteValue(scsiMap, LunMapName(name));
                // Forgotten so that the last pass writes the binding again if the store still
                // holds this WWN, as after a delete followed by a new binding.
                written.erase(name);
                stored.push_back(change);
                break;
            }
            case ChangeKind::kAddBinding: {
                const std::string name = driver::FormatWwn(change.wwn);
                reg::SetDword(scsiMap, name, change.scsiId);
                written[name] = change.scsiId;
                stored.push_back(change);
                break;
            }
            case ChangeKind::kDeleteLun:
            case ChangeKind::kAddLun:
            case ChangeKind::kSwitchLunMapping:
                // This break leaves only the switch; the changes after a refused one are still
                // applied.
                if (!ApplyLunChange(scsiMap, store, change)) break;
                requests.rescan = true;
                // Only deleted LUNs are listed one by one. Adds and mapping switches are covered
                // by the rescan flag.
                if (change.kind == ChangeKind::kDeleteLun) stored.push_back(change);
                break;
        }
    }
    // Each binding value once, with the highest SCSI ID that holds its WWN;
    // one this save has just stored so is not written again.
    std::map<std::string, int, std::less<>> bound;
    // Bindings come in ascending ID order and a later one overwrites an earlier one: a WWN held at
    // IDs 3 and 7 is stored as 7.
    for (const TargetBinding& binding : store.Bindings())
        bound[driver::FormatWwn(binding.wwn)] = binding.scsiId;
    for (const auto& [name, scsiId] : bound) {
        // A value the queue wrote with another ID is corrected here: if it stored 3 and the store
        // ends at 7, 7 is written over it.
        const auto it = written.find(name);
        if (it == written.end() || it->second != scsiId)
            reg::SetDword(scsiMap, name, uint32_t(scsiId));
    }
    return requests;
}
