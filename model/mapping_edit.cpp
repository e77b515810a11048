/*
 * Checks each edit against the binding table and the changes already queued, then queues the
 * change on the adapter. Binding edits update the table in step with the queue, so later checks
 * see the new state. LUN edits keep no map of their own: PendingMap replays the queue over the
 * stored map, which is how a later edit sees an earlier one. Poll list edits work on the list
 * directly and queue nothing here.
 */
#include "model/mapping_edit.h"

#include <algorithm>
#include <vector>

#include "model/mapping_texts.h"
#include "model/registry_paths.h"

namespace {

constexpr uint32_t kMaxPollAddress = 0xFFFFFF;

std::string AddressRefused(uint32_t address) {
    // Address 0 passes; 0x1000000 is the first one refused.
    if (address <= kMaxPollAddress) return {};
    return PollEntryText(address) + " is not a port address (at most 6 hexadecimal digits)";
}

// An FC LUN as the messages name it: 16 upper-case hex digits.
std::string LunText(scsi::FcLun lun) {
    return driver::FormatWwn(lun.high, lun.low);
}

bool SameLun(const LunMapEntry& entry, scsi::FcLun lun) {
    return entry.lunHigh == lun.high && entry.lunLow == lun.low;
}

// Finds entries flagged deleted as well, so callers must look at the flag themselves. Returns
// end() when the LUN is not in the map.
std::vector<LunMapEntry>::iterator FindLun(std::vector<LunMapEntry>& entries, scsi::FcLun lun) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const LunMapEntry& e) { return SameLun(e, lun); });
}

// One queued change as the save applies it to the map of its target.
void Replay(StoredLunMap& map, const PendingChange& change) {
    if (change.kind == ChangeKind::kSwitchLunMapping) {
        // Switching in either direction empties the map: entries held before a switch-off do not
        // come back with a later switch-on.
        map.entries.clear();
        map.disabled = change.second == 0;
        return;
    }
    const scsi::FcLun lun = change.lun;
    // While the map is disabled, queued additions and deletions have no effect on it.
    if (map.disabled) return;
    const auto same = FindLun(map.entries, lun);
    if (change.kind == ChangeKind::kDeleteLun) {
        if (same != map.entries.end()) map.entries.erase(same);
    } else if (same == map.entries.end()) {
        // The entry starts with the low half of the LUN, so lun.low goes first.
        map.entries.push_back({lun.low, lun.high, uint8_t(change.second), 0, 0});
    } else if (same->flags & kLunDeleted) {
        same->ntLun = uint8_t(change.second);
        same->flags = 0;
    }
}

}  // namespace

EditRules StoredRules(const Adapter& adapter) {
    return {adapter.MultipleScsiClaims != 0, adapter.MapLuns != 0};
}

EditResult MappingEdit::Refuse(std::string reason, EditFault fault) const {
    return {fault, std::move(reason)};
}

std::string MappingEdit::Name() const {
    return AdapterKeyName(m_Adapter.Bus(), m_Adapter.Slot());
}

// Empty when scsiId is 0-127 and bound to no target but wwpn.
std::string MappingEdit::RefusedId(int scsiId, driver::Wwn wwpn) const {
    if (scsiId < 0 || scsiId >= kMaxScsiIds) {
        return "SCSI ID " + std::to_string(scsiId) + " is outside 0-" +
               std::to_string(kMaxScsiIds - 1);
    }
    // The range check above must come first, so the table is asked about valid IDs alone. An ID
    // held by `wwpn` itself is not a conflict.
    const driver::Wwn holder = m_Adapter.Mapping().TargetAt(scsiId);
    if (!MappingStore::IsBound(holder) || holder == wwpn) return {};
    return "SCSI ID " + std::to_string(scsiId) + " is taken by " + driver::FormatWwn(holder);
}

// What "Select World Wide Name" offers: a present target, not mapped, and not
// claimed by another path unless that is allowed.
EditResult MappingEdit::CheckNode(driver::Wwn wwpn, bool allowAbsent) const {
    const std::string text = driver::FormatWwn(wwpn);
    const driver::AdapterDevice& device = m_Adapter.Device();
    const driver::NodeRecord* node = device.FindNode(wwpn);
    // A node record alone is not enough: an empty presence text also counts as not seen.
    if (node == nullptr || *device.NodePresence(wwpn) == '\0') {
        // Tested before `allowAbsent`, because an adapter that cannot be asked cannot show that
        // the target is absent.
        if (m_Adapter.Unreachable()) {
            return Refuse("adapter " + Name() + " is unreachable: whether it sees " + text +
                              " cannot be told",
                          EditFault::kUnreachable);
        }
        if (allowAbsent) return {};
        return Refuse("adapter " + Name() + " sees no target " + text, EditFault::kAbsent);
    }
    auto offered = [&](const driver::NodeRecord& record) {
        return (record.flags & driver::kNodeTarget) && !record.mapped &&
               (!record.claimed || m_Rules.multiplePaths);
    };
    if (offered(*node)) return {};
    // Any record of the node (another path) that is offered will do.
    bool target = false;
    // These two flags pick the reason once no record is offered. With one mapped record and one
    // unmapped but claimed, `unmapped` is true and the refusal names the claim, not the mapping.
    bool unmapped = false;
    for (const driver::NodeRecord& record : device.Nodes()) {
        if (!(driver::NodeWwpn(record) == wwpn) || !(record.flags & driver::kNodeTarget)) continue;
        if (offered(record)) return {};
        target = true;
        unmapped = unmapped || !record.mapped;
    }
    if (!target) return Refuse(text + " is not a target");
    if (!unmapped) return Refuse(text + " is mapped already");
    return Refuse(text + " is claimed by another path (MultipleScsiClaims is off)");
}

EditResult MappingEdit::Bind(driver::Wwn wwpn, int scsiId, bool allowAbsent) {
    const std::string text = driver::FormatWwn(wwpn);
    if (!MappingStore::IsBound(wwpn)) return Refuse("the WWN 0 cannot be bound");
    MappingStore& store = m_Adapter.Mapping();
    if (const int bound = store.IdOf(wwpn); bound >= 0) {
        return Refuse(text + " is bound to SCSI ID " + std::to_string(bound) +
                      " already (rebind moves it)");
    }
    if (std::string refused = RefusedId(scsiId, wwpn); !refused.empty())
        return Refuse(std::move(refused));
    if (EditResult node = CheckNode(wwpn, allowAbsent); !node.ok()) return node;
    // All checks are done by now; the queue and the table change together.
    m_Adapter.SetAddMapping(wwpn, scsiId);
    store.Bind(scsiId, wwpn);
    return {};
}

EditResult MappingEdit::Unbind(driver::Wwn wwpn) {
    MappingStore& store = m_Adapter.Mapping();
    const int bound = store.IdOf(wwpn);
    if (bound < 0) return Refuse(driver::FormatWwn(wwpn) + " is not bound on " + Name());
    m_Adapter.SetDeleteMapping(wwpn, bound);
    // An empty WWN frees the ID. `bound` had to be looked up before this, since the queued
    // deletion names it.
    store.Bind(bound, {});
    return {};
}

EditResult MappingEdit::Rebind(driver::Wwn wwpn, int scsiId) {
    const TargetBinding move{scsiId, wwpn};
    return RebindAll(std::span(&move, 1));
}

EditResult MappingEdit::RebindAll(std::span<const TargetBinding> moves) {
    MappingStore& store = m_Adapter.Mapping();
    // The moves are tried on a copy first, so a refusal halfway leaves the real table and the
    // queue untouched. Say A on 3 and B on 5 change places: the first loop frees 3 and 5 in the
    // copy, then A finds 5 free and B finds 3 free. A target moved to the ID it already has passes
    // for the same reason.
    MappingStore after = store;
    for (size_t i = 0; i < moves.size(); ++i) {
        const int bound = store.IdOf(moves[i].wwn);
        if (bound < 0) {
            EditResult refused =
                Refuse(driver::FormatWwn(moves[i].wwn) + " is not bound on " + Name());
            refused.at = int(i);
            return refused;
        }
        after.Bind(bound, {});
    }
    for (size_t i = 0; i < moves.size(); ++i) {
        std::string refused;
        const int id = moves[i].scsiId;
        if (id < 0 || id >= kMaxScsiIds) {
            refused = "SCSI ID " + std::to_string(id) + " is outside 0-" +
                      std::to_string(kMaxScsiIds - 1);
        } else if (MappingStore::IsBound(after.TargetAt(id))) {
            refused = "SCSI ID " + std::to_string(id) + " is taken by " +
                      driver::FormatWwn(after.TargetAt(id));
        }
        if (!refused.empty()) {
            EditResult result = Refuse(std::move(refused));
            result.at = int(i);
            return result;
        }
        // Entering the move in the copy makes a second move to the same ID fail the check above.
        after.Bind(id, moves[i].wwn);
    }
    // Removals run through first, in the table too: in an exchange, putting A on 5 while B is
    // still there would clash with B's binding before B's old ID had been looked up.
    for (const TargetBinding& move : moves) {
        const int bound = store.IdOf(move.wwn);
        m_Adapter.SetDeleteMapping(move.wwn, bound);
        store.Bind(bound, {});
    }
    for (const TargetBinding& move : moves) {
        m_Adapter.SetAddMapping(move.wwn, move.scsiId);
        store.Bind(move.scsiId, move.wwn);
    }
    return {};
}

// Rebuilds the map from the stored one by going through the queue in order. The order matters: a
// LUN added after a switch or a deleted binding lands in the emptied map.
StoredLunMap MappingEdit::PendingMap(driver::Wwn target) const {
    StoredLunMap map = ReadStoredLunMap(m_Adapter, driver::FormatWwn(target));
    for (const PendingChange& change : m_Adapter.Changes()) {
        if (change.kind == ChangeKind::kDeleteBinding || change.kind == ChangeKind::kAddBinding) {
            // A deleted binding takes its map along.
            if (change.kind == ChangeKind::kDeleteBinding && change.wwn == target) map = {};
            continue;
        }
        // A change that carries no target of its own is credited to whoever holds its SCSI ID in
        // the table now.
        const driver::Wwn owner = MappingStore::IsBound(change.target)
                                      ? change.target
                                      : m_Adapter.Mapping().TargetAt(change.scsiId);
        if (owner == target) Replay(map, change);
    }
    // Replay changes entries but not `used`, so the bitmap is rebuilt from the final entries.
    // Entries flagged deleted still occupy their NT LUN.
    map.used.reset();
    for (const LunMapEntry& entry : map.entries) map.used.set(entry.ntLun);
    return map;
}

// `scsiId` is usable only when the result is ok: it is left alone if LUN mapping is off and
// negative if the target is not bound.
EditResult MappingEdit::CheckLunTarget(driver::Wwn target, int& scsiId) const {
    if (!m_Rules.lunMapping)
        return Refuse("LUN mapping is off on " + Name(), EditFault::kLunMappingOff);
    scsiId = m_Adapter.Mapping().IdOf(target);
    if (scsiId < 0) return Refuse(driver::FormatWwn(target) + " is not bound on " + Name());
    return {};
}

EditResult MappingEdit::AddLun(driver::Wwn target, scsi::FcLun fcLun, int ntLun,
                               std::optional<std::span<const driver::DiscoveredLun>> reported) {
    int scsiId = -1;
    if (EditResult bound = CheckLunTarget(target, scsiId); !bound.ok()) return bound;
    const std::string wwpn = driver::FormatWwn(target);
    StoredLunMap map = PendingMap(target);
    if (map.disabled) return Refuse("LUN mapping of " + wwpn + " is disabled");
    const auto same = FindLun(map.entries, fcLun);
    const bool live = same != map.entries.end() && !(same->flags & kLunDeleted);
    // A deleted entry of the same LUN gives its NT LUN up to the new one.
    const int keep = same != map.entries.end() && !live ? same->ntLun : -1;
    // This comes before the test for a live entry, so adding a mapped LUN again under its own NT
    // LUN is refused as "not free", not as "mapped already".
    if (!NtLunOffered(map.used, ntLun, keep)) {
        return Refuse("NT LUN " + std::to_string(ntLun) + " is not free (0-" +
                      std::to_string(kNtLunCount - 1) + ", each once in a map)");
    }
    if (live) {
        return Refuse(LunText(fcLun) + " is mapped already to NT LUN " +
                      std::to_string(same->ntLun));
    }
    // A deleted entry is reused in place and needs no room, so it can be mapped anew even in a map
    // of 2000 entries.
    if (same == map.entries.end() && map.entries.size() >= kLunMapMaxEntries)
        return Refuse("the LUN map of " + wwpn + " is full");
    // No list means the LUN is not checked against the target; an empty list means the target
    // reports nothing, and any LUN is refused.
    if (reported) {
        const bool found = std::any_of(reported->begin(), reported->end(), [&](const auto& lun) {
            return lun.high == fcLun.high && lun.low == fcLun.low;
        });
        if (!found)
            return Refuse(wwpn + " reports no LUN " + LunText(fcLun), EditFault::kNotReported);
    }
    m_Adapter.SetAddLun(fcLun, scsiId, ntLun);
    return {};
}

EditResult MappingEdit::DeleteLun(driver::Wwn target, scsi::FcLun fcLun,
                                  std::optional<int> shownNtLun) {
    int scsiId = -1;
    if (EditResult bound = CheckLunTarget(target, scsiId); !bound.ok()) return bound;
    StoredLunMap map = PendingMap(target);
    const auto same = FindLun(map.entries, fcLun);
    // An entry listed as deleted (-1) may be removed once more: the save drops it.
    const bool listedDeleted = shownNtLun == -1;
    if (map.disabled || (same == map.entries.end() && !listedDeleted))
        return Refuse("the LUN map of " + driver::FormatWwn(target) + " holds no " +
                      LunText(fcLun));
    // `same` is read only when `shownNtLun` is empty. The check above has then made sure that it
    // points to an entry.
    m_Adapter.SetDeleteLun(fcLun, scsiId, shownNtLun ? *shownNtLun : same->ntLun);
    return {};
}

EditResult MappingEdit::SwitchLunMapping(driver::Wwn target, bool on) {
    int scsiId = -1;
    if (EditResult bound = CheckLunTarget(target, scsiId); !bound.ok()) return bound;
    // `disabled` and `on` are opposites, so unequal values mean the wanted state is there already:
    // on = true with disabled = false is refused. The pending map is asked, so a switch queued
    // earlier counts.
    if (PendingMap(target).disabled != on) {
        return Refuse("LUN mapping of " + driver::FormatWwn(target) + " is " +
                      (on ? "enabled" : "disabled") + " already");
    }
    m_Adapter.SetEnableLunMapping(scsiId, on ? 1 : 0);
    return {};
}

EditResult MappingEdit::AddPollAddress(uint32_t address) {
    if (std::string refused = AddressRefused(address); !refused.empty())
        return Refuse(std::move(refused));
    MappingStore& store = m_Adapter.Mapping();
    // The store's false is reported as a full list.
    if (!store.AddPollAddress(address)) {
        return Refuse("the static poll list of " + Name() + " is full (" +
                      std::to_string(kMaxPollEntries) + " addresses)");
    }
    store.SortPollList();
    return {};
}

EditResult MappingEdit::DeletePollAddress(uint32_t address) {
    MappingStore& store = m_Adapter.Mapping();
    if (!store.RemovePollAddress(address))
        return Refuse("the static poll list of " + Name() + " holds no " + PollEntryText(address));
    store.SortPollList();
    return {};
}

EditResult MappingEdit::SetPollList(std::span<const uint32_t> addresses) {
    if (addresses.size() > size_t(kMaxPollEntries)) {
        return Refuse("the static poll list holds at most " + std::to_string(kMaxPollEntries) +
                      " addresses");
    }
    // Every address is checked before the list is cleared, so a refused list leaves the old one in
    // place.
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (std::string refused = AddressRefused(addresses[i]); !refused.empty()) {
            EditResult result = Refuse(std::move(refused));
            result.at = int(i);
            return result;
        }
    }
    MappingStore& store = m_Adapter.Mapping();
    store.ClearPollList();
    // The results are not looked at; the size check at the top keeps the list within its capacity.
    for (uint32_t address : addresses) store.AddPollAddress(address);
    return {};
}
