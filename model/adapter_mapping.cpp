// The adapter's mapping store: poll list, target bindings, LUN maps and the
// queue of changes a save applies.
#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/lun_map.h"
#include "model/registry_paths.h"
#include "platform/bytes/byte_order.h"
#include "platform/log/debug_message.h"

namespace {

// Four bytes an address. ReadPollList and WritePollList both size their stack buffers by this, and
// the write loop has no check of its own, so it counts on the store holding at most
// kMaxPollEntries addresses.
constexpr size_t kPollListBytes = kMaxPollEntries * 4;
constexpr size_t kValueNameCapacity = 40;

std::string LunMapName(std::string_view wwn) {
    return "LunMapping" + std::string(wwn);
}

// The two failures are kept apart because ApplyLunChange treats a missing map as an empty one to
// build on, but must give up on a map that is too long.
enum class MapRead { kRead, kMissing, kTooLong };

// Reads a LUN map value of at most kLunMapCapacity bytes.
MapRead ReadMapValue(const reg::Key& scsiMap, std::string_view name, size_t capacity,
                     std::vector<std::byte>& bytes) {
    // The query fills the vector in place, so it gets its full capacity first and is cut to the
    // stored length at the end; otherwise the zero padding would be decoded as map entries.
    bytes.assign(capacity, std::byte{0});
    uint32_t type = 0;
    uint32_t length = uint32_t(capacity);
    const reg::Status status = reg::QueryValue(scsiMap, name, &type, bytes, &length);
    // Tested ahead of the general failure below: if an oversized map were reported as missing, the
    // next added LUN would replace it with a map of one entry.
    if (status == reg::kMoreData) {
        bytes.clear();
        return MapRead::kTooLong;
    }
    if (status != reg::kSuccess || type != reg::kBinary) {
        bytes.clear();
        return MapRead::kMissing;
    }
    bytes.resize(length);
    return MapRead::kRead;
}

void WriteMapValue(const reg::Key& scsiMap, std::string_view name,
                   std::span<const LunMapEntry> entries) {
    // A map without entries is stored as no value at all, so removing the last LUN deletes the
    // value.
    if (entries.empty()) {
        reg::DeleteValue(scsiMap, name);
        return;
    }
    reg::SetValue(scsiMap, name, reg::kBinary, EncodeLunMap(entries));
}

}  // namespace

// A LUN change is tied to its target here, at queue time, not when it is applied. If a removal is
// queued for ID 5 and ID 5 is then bound to another WWN, the removal still belongs to the first
// target. Binding changes need no such lookup, as they carry the target's WWN themselves.
void Adapter::Queue(PendingChange change) {
    try {
        if (change.kind != ChangeKind::kDeleteBinding && change.kind != ChangeKind::kAddBinding)
            change.target = m_Mapping.TargetAt(change.scsiId);
        m_Changes.push_back(std::move(change));
    } catch (const std::bad_alloc&) {
        // Nothing is queued and nothing is reported.
    }
}

// The node's mark changes at once, while the registry waits for the save. Neither this method nor
// SetAddMapping touches m_Mapping, so the caller updates the binding there itself, as the rollback
// does with Bind.
void Adapter::SetDeleteMapping(driver::Wwn wwn, int scsiId) {
    m_Device.SetNodeMapped(wwn, false);
    Queue({ChangeKind::kDeleteBinding, wwn, uint8_t(scsiId), 0});
}

void Adapter::SetAddMapping(driver::Wwn wwn, int scsiId) {
    m_Device.SetNodeMapped(wwn, true);
    Queue({ChangeKind::kAddBinding, wwn, uint8_t(scsiId), 0});
}

// For LUN changes the wwn field holds the LUN's own high and low words, and the target is found
// from the SCSI ID in Queue. The NT LUN is narrowed to one byte.
void Adapter::SetDeleteLun(driver::Wwn lun, int scsiId, int ntLun) {
    Queue({ChangeKind::kDeleteLun, lun, uint8_t(scsiId), uint8_t(ntLun)});
}

void Adapter::SetAddLun(driver::Wwn lun, int scsiId, int ntLun) {
    DebugMessage("Adapter::SetAddLun added NT Lun: %d", ntLun);
    Queue({ChangeKind::kAddLun, lun, uint8_t(scsiId), uint8_t(ntLun)});
}

// Any nonzero flag becomes 1, because ApplyLunChange compares with exactly 1: that value deletes
// the stored map, and 0 puts the disabled marker in its place.
void Adapter::SetEnableLunMapping(int scsiId, int flag) {
    Queue({ChangeKind::kSwitchLunMapping, {}, uint8_t(scsiId), flag != 0 ? 1u : 0u});
}

// Returns the number of bytes stored in the buffer. A missing key, a missing value and a value of
// another type all give 0, so the caller can't tell them from an empty map.
size_t Adapter::ReadLunMap(std::string_view wwn, std::span<std::byte> buffer) const {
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

// Opens the ScsiMap key but does not create it: without the key nothing is written.
// StoreMappingChanges is the place that creates it.
void Adapter::WriteLunMap(std::string_view wwn, std::span<const std::byte> bytes) {
    reg::Key scsiMap;
    if (reg::OpenKey(m_Key, kScsiMapKey, reg::Access::kAll, scsiMap) != reg::kSuccess) return;
    if (bytes.empty()) {
        reg::DeleteValue(scsiMap, LunMapName(wwn));
    } else {
        reg::SetValue(scsiMap, LunMapName(wwn), reg::kBinary, bytes);
    }
}

void Adapter::ReadPollList() {
    std::byte buffer[kPollListBytes];
    uint32_t type = 0;
    uint32_t length = sizeof buffer;
    // Cleared before the query, so a missing, oversized or wrongly typed value leaves an empty
    // list instead of the previous one.
    m_Mapping.ClearPollList();
    if (reg::QueryValue(m_Key, kPollListValue, &type, buffer, &length) != reg::kSuccess ||
        type != reg::kBinary) {
        return;
    }
    // Whole addresses are taken and a trailing fragment is dropped: 10 stored bytes give two
    // addresses.
    for (uint32_t i = 0; i < length / 4; ++i) {
        m_Mapping.AddPollAddress(byte_order::LoadLe32(buffer + 4 * i));
    }
}

void Adapter::WritePollList() {
    const std::span<const uint32_t> polls = m_Mapping.PollList();
    // An empty list is stored by removing the value, which ReadPollList reads back as an empty
    // list.
    if (polls.empty()) {
        reg::DeleteValue(m_Key, kPollListValue);
        return;
    }
    std::byte buffer[kPollListBytes];
    for (size_t i = 0; i < polls.size(); ++i) byte_order::StoreLe32(buffer + 4 * i, polls[i]);
    // Just the filled part of the buffer is stored: three addresses make 12 bytes. The rest was
    // not initialised.
    reg::SetValue(m_Key, kPollListValue, reg::kBinary, std::span(buffer, polls.size() * 4));
}

// Clears all marks before setting those of the current bindings, so marks left by queued changes
// don't survive.
void Adapter::MarkBoundNodes() {
    m_Device.ClearNodeMarks();
    for (const TargetBinding& binding : m_Mapping.Bindings())
        m_Device.SetNodeMapped(binding.wwn, true);
}

// Every load shows the stored state: a queued binding that was dropped
// leaves no mark on its node.
void Adapter::ReadBindings() {
    reg::Key scsiMap;
    // If the key can't be opened, the bindings in memory stay as they are and the marks are
    // rebuilt from them, which keeps the two in step.
    if (reg::OpenKey(m_Key, kScsiMapKey, reg::Access::kAll, scsiMap) != reg::kSuccess) {
        MarkBoundNodes();
        return;
    }
    m_Mapping.ClearBindings();
    m_Device.ClearNodeMarks();
    std::string name;
    for (uint32_t index = 0;; ++index) {
        uint32_t type = 0;
        if (reg::EnumValue(scsiMap, index, kValueNameCapacity, name, &type) != reg::kSuccess) {
            break;
        }
        // LUN maps share this key with the bindings but are binary values, so the type test is
        // what passes over them.
        if (type != reg::kDword) continue;
        uint32_t data = 0;
        if (reg::QueryDword(scsiMap, name, data) != reg::kSuccess) continue;
        const auto scsiId = int32_t(data);
        // The signed conversion turns 0xFFFFFFFF into -1, so the lower bound rejects it; IDs from
        // 0 up to kMaxScsiIds - 1 go on to Bind.
        if (scsiId < 0 || scsiId >= kMaxScsiIds) continue;
        // A name that is not two hexadecimal numbers names no target.
        const auto wwn = driver::ParseWwn(name);
        if (!wwn) continue;
        m_Device.SetNodeMapped(*wwn, true);
        m_Mapping.Bind(scsiId, *wwn);
    }
}

// Applies one queued LUN change to the stored map. True means that a write or delete was issued
// and the driver has to rescan; false means the change was dropped or had no effect.
bool Adapter::ApplyLunChange(const reg::Key& scsiMap, const PendingChange& change) {
    if (change.kind == ChangeKind::kAddLun) {
        DebugMessage("Adapter::WriteValues: about to add lun: %d", int(change.second));
    }
    // A change queued for a target goes to that target, while it is bound.
    driver::Wwn target = change.target;
    // With no target known at queue time, the ID is looked up again, which serves a change queued
    // before its target was bound. A known target that has since lost its binding drops the
    // change, so it can't land on whichever target took over the ID.
    if (!MappingStore::IsBound(target)) {
        target = m_Mapping.TargetAt(change.scsiId);
    } else if (m_Mapping.IdOf(target) < 0) {
        return false;
    }
    if (!MappingStore::IsBound(target)) return false;
    const std::string name = LunMapName(driver::FormatWwnLower(target));

    if (change.kind == ChangeKind::kSwitchLunMapping) {
        // Switching on removes the whole value, entries included; switching off replaces it with a
        // map whose sole entry is the marker.
        if (change.second == 1) {
            reg::DeleteValue(scsiMap, name);
        } else {
            const LunMapEntry marker = DisabledMarker();
            WriteMapValue(scsiMap, name, std::span(&marker, 1));
        }
        return true;
    }

    const driver::Wwn lun = change.wwn;
    std::vector<std::byte> bytes;
    const MapRead read = ReadMapValue(scsiMap, name, kLunMapCapacity, bytes);
    // A map too long for the edit buffer is never rewritten from a partial view.
    if (read == MapRead::kTooLong) return false;
    // A missing map left the bytes empty, so an added LUN starts a new map here.
    std::vector<LunMapEntry> entries = DecodeLunMap(bytes);
    // An entry is matched by the LUN's two words alone; its NT LUN and flags play no part, so one
    // already mapped under another number is found too.
    auto same = std::find_if(entries.begin(), entries.end(), [&](const LunMapEntry& e) {
        return e.lunHigh == lun.high && e.lunLow == lun.low;
    });

    if (change.kind == ChangeKind::kDeleteLun) {
        if (entries.empty() || same == entries.end()) return false;
        entries.erase(same);
        WriteMapValue(scsiMap, name, entries);
        return true;  // the driver is told once the save is stored
    }

    const bool found = same != entries.end();
    DebugMessage("About to make LUN: %x", found ? 1 : 0);
    // An entry flagged deleted is mapped anew rather than kept deleted.
    if (found && (same->flags & kLunDeleted)) {
        same->ntLun = uint8_t(change.second);
        same->flags = 0;
        WriteMapValue(scsiMap, name, entries);
        return true;
    }
    // A LUN that is already mapped keeps its present NT LUN, and a full map takes no more entries.
    // Neither case asks for a rescan.
    if (found || entries.size() >= kLunMapMaxEntries) return false;
    // The entry takes the low word first, whereas Wwn is built with the high word first; swapping
    // them would compile and store a different LUN.
    entries.push_back({lun.low, lun.high, uint8_t(change.second), 0, 0});
    WriteMapValue(scsiMap, name, entries);
    return true;
}

// Writes the queue to the registry in the order it was filled and collects what the driver must
// hear, without calling the driver: TellDriver does that with the returned requests. If the
// ScsiMap key can't be created, nothing is written and the requests are empty.
Adapter::DriverRequests Adapter::StoreMappingChanges() {
    DriverRequests requests;
    std::vector<PendingChange>& stored = requests.changes;
    reg::Key scsiMap;
    if (reg::CreateKey(m_Key, kScsiMapKey, reg::Access::kAll, scsiMap) != reg::kSuccess)
        return requests;
    // The binding values this save has written already, with their IDs.
    std::map<std::string, int, std::less<>> written;
    for (const PendingChange& change : m_Changes) {
        switch (change.kind) {
            case ChangeKind::kDeleteBinding: {
                const std::string name = driver::FormatWwn(change.wwn);
                reg::DeleteValue(scsiMap, name);
                // The LUN map goes with its binding, so a later binding of the same WWN doesn't
                // take up the old map.
                reg::DeleteValue(scsiMap, LunMapName(name));
                // Forgotten as written, so that the closing pass stores the binding again if the
                // mapping store still holds it.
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
                if (!ApplyLunChange(scsiMap, change)) break;
                requests.rescan = true;
                // Of the LUN changes, just removals are sent to the driver one by one; additions
                // and switches reach it through the rescan.
                if (change.kind == ChangeKind::kDeleteLun) stored.push_back(change);
                break;
        }
    }
    // Each binding value once, with the highest SCSI ID that holds its WWN;
    // one this save has just stored so is not written again.
    std::map<std::string, int, std::less<>> bound;
    for (const TargetBinding& binding : m_Mapping.Bindings())
        bound[driver::FormatWwn(binding.wwn)] = binding.scsiId;
    // A WWN this save wrote with ID 5 but which the store holds at ID 7 is written again as 7; one
    // written as 7 is passed over.
    for (const auto& [name, scsiId] : bound) {
        const auto it = written.find(name);
        if (it == written.end() || it->second != scsiId)
            reg::SetDword(scsiMap, name, uint32_t(scsiId));
    }
    return requests;
}

namespace {

std::string RequestText(const char* request, driver::Wwn what, int scsiId) {
    return std::string(request) + " " + driver::FormatWwn(what) + " at SCSI ID " +
           std::to_string(scsiId);
}

}  // namespace

// The driver's answers are kept for the caller to report; the save itself
// goes on whatever they are.
void Adapter::TellDriver(const DriverRequests& requests) {
    m_DriverRefusals.clear();
    // The requests are issued either way, but without a device their failures are not counted as
    // refusals.
    const bool sent = m_Device.Present();
    for (const PendingChange& change : requests.changes) {
        const driver::Wwn wwn = change.wwn;
        if (change.kind == ChangeKind::kDeleteBinding || change.kind == ChangeKind::kAddBinding) {
            const bool bind = change.kind == ChangeKind::kAddBinding;
            const int result = bind ? m_Device.BindTarget(wwn, change.scsiId)
                                    : m_Device.UnbindTarget(wwn, change.scsiId);
            // A positive result is the error code to report; zero and negative results are not
            // recorded.
            if (sent && result > 0) {
                m_DriverRefusals.push_back(
                    {RequestText(bind ? "BindTarget" : "UnbindTarget", wwn, change.scsiId),
                     uint32_t(result)});
            }
        } else {
            const dev::IoResult result =
                m_Device.UnmapLun(wwn.high, wwn.low, change.scsiId, uint8_t(change.second));
            if (sent && !result.ok) {
                m_DriverRefusals.push_back(
                    {RequestText("UnmapLun", wwn, change.scsiId), result.error});
            }
        }
    }
    DebugMessage("What is NeedRescan: %x\n", requests.rescan ? 1 : 0);
    // The rescan comes last and once, after the binding and unmap requests, however many changes
    // asked for it.
    if (!requests.rescan) return;
    const dev::IoResult rescan = m_Device.Rescan();
    if (sent && !rescan.ok) m_DriverRefusals.push_back({"Rescan", rescan.error});
}
