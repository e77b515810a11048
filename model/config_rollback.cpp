/*
 * Plans and carries out the undoing of a change set together with those recorded after it.
 * PlanRollback merges the sets into one before and after image for each place and refuses if the
 * registry no longer holds the last recorded image. RollBack lays the planned images over the
 * touched adapters' current ones and queues the mapping differences, so the driver hears of them.
 * It then saves through the model, with a closing step that restores the exact images. Key paths
 * and value names are compared with ASCII case folded.
 */
#include "model/config_rollback.h"

#include <map>
#include <optional>
#include <utility>

#include "model/adapter_table.h"
#include "model/change_text.h"
#include "model/init_globals.h"
#include "model/lun_map.h"
#include "model/registry_paths.h"
#include "platform/bytes/byte_order.h"

namespace {

using Place = std::pair<std::string, std::string>;  // folded key path and value name

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

Place PlaceOf(const reg::ChangedValue& value) {
    // The line feed stands for the key itself, which keeps a key entry apart from the key's
    // default value, whose name is empty.
    return {Folded(value.key), value.name ? Folded(*value.name) : "\n"};
}

// The images a rollback leaves, by place, in the order first met.
class Targets {
  public:
    // A later image replaces an earlier one of the same place but keeps its position. RollBack
    // depends on this when it puts planned values over current ones.
    void Put(const reg::ChangedValue& value) {
        auto [at, added] = m_Index.try_emplace(PlaceOf(value), m_Values.size());
        if (added)
            m_Values.push_back(value);
        else
            m_Values[at->second] = value;
    }
    bool Has(const reg::ChangedValue& value) const { return m_Index.count(PlaceOf(value)) != 0; }
    const std::vector<reg::ChangedValue>& Values() const { return m_Values; }

  private:
    std::map<Place, size_t> m_Index;
    std::vector<reg::ChangedValue> m_Values;
};

std::string HiveFailure(const std::string& what, reg::Status status) {
    const std::string detail = reg::LastHiveError();
    return what + ": " + reg::StatusText(status) + (detail.empty() ? "" : " (" + detail + ")");
}

// The bindings and LUN maps of an adapter's ScsiMap key in a set of images.
struct MappingImage {
    std::map<uint64_t, int> bound;  // WWN (as Wwn::Key) -> SCSI ID
    std::map<uint64_t, std::vector<LunMapEntry>> maps;
};

driver::Wwn WwnOf(uint64_t key) {
    return {uint32_t(key >> 32), uint32_t(key)};
}

// Reads the before images in both uses: for the current state that is what the registry holds, for
// the targets what the rollback is to leave. Absent values are skipped, so a binding to be deleted
// simply reads as unbound.
MappingImage MappingOf(const std::vector<reg::ChangedValue>& images, const std::string& scsiMap) {
    MappingImage image;
    const std::string folded = Folded(scsiMap);
    constexpr std::string_view kLunMapPrefix = "LUNMAPPING";
    for (const reg::ChangedValue& value : images) {
        if (!value.name || !value.before.present || Folded(value.key) != folded) continue;
        const std::string name = Folded(*value.name);
        if (name.starts_with(kLunMapPrefix)) {
            const auto wwn = driver::ParseWwn(std::string_view(name).substr(kLunMapPrefix.size()));
            if (wwn) image.maps[wwn->Key()] = DecodeLunMap(value.before.data);
            continue;
        }
        const auto wwn = driver::ParseWwn(name);
        if (!wwn || value.before.type != reg::kDword || value.before.data.size() != 4) continue;
        const uint32_t id = byte_order::LoadLe32(value.before.data.data());
        // The unsigned comparison also turns away stored values that would be negative as an int.
        if (id < uint32_t(kMaxScsiIds)) image.bound[wwn->Key()] = int(id);
    }
    return image;
}

// An entry counts as listed when LUN and NT LUN both agree and it isn't flagged deleted. A LUN
// that moves to another NT LUN is therefore a removal as well.
bool Lists(const std::vector<LunMapEntry>& entries, const LunMapEntry& entry) {
    for (const LunMapEntry& e : entries)
        if (e.lunLow == entry.lunLow && e.lunHigh == entry.lunHigh && e.ntLun == entry.ntLun &&
            !(e.flags & kLunDeleted))
            return true;
    return false;
}

// Queues on the adapter the mapping changes that take it from `now` to
// `target`, as the window would queue them: LUN removals of targets that
// stay, unbinds, then binds; a LUN map that changes otherwise asks for the rescan.
void QueueMappingChanges(Adapter& adapter, const MappingImage& now, const MappingImage& target) {
    auto boundAt = [](const MappingImage& image, uint64_t wwn) {
        auto found = image.bound.find(wwn);
        return found == image.bound.end() ? -1 : found->second;
    };
    auto mapOf = [](const MappingImage& image, uint64_t wwn) {
        auto found = image.maps.find(wwn);
        return found == image.maps.end() ? std::vector<LunMapEntry>() : found->second;
    };
    // Serves as a set of the WWNs that have a map on either side, so a map that appears or
    // disappears is seen too.
    std::map<uint64_t, bool> mapped;
    for (const auto& [wwn, entries] : now.maps) mapped[wwn] = true;
    for (const auto& [wwn, entries] : target.maps) mapped[wwn] = true;
    for (const auto& [wwn, unused] : mapped) {
        const int id = boundAt(now, wwn);
        // Targets that are unbound, newly bound or moved to another ID are left to the two loops
        // below.
        if (id < 0 || id != boundAt(target, wwn)) continue;
        const std::vector<LunMapEntry> before = mapOf(now, wwn);
        const std::vector<LunMapEntry> after = mapOf(target, wwn);
        if (before == after) continue;
        bool removed = false;
        for (const LunMapEntry& entry : before) {
            // Deleted entries and the disabled marker stand for no mapped LUN, so the driver has
            // nothing to unmap for them.
            if ((entry.flags & (kLunDeleted | kLunDisabledMarker)) || Lists(after, entry)) continue;
            adapter.SetDeleteLun({entry.lunHigh, entry.lunLow}, id, entry.ntLun);
            removed = true;
        }
        // Queued for its rescan. Applying it deletes the stored map, which the restore step then
        // puts back as the target has it. A removal asks for the rescan by itself.
        if (!removed) adapter.SetEnableLunMapping(id, 1);
    }
    // All unbinds come before the binds. If two targets swap IDs 3 and 5, both IDs are emptied
    // first; mixed the other way, clearing an ID could wipe out the binding just made there.
    for (const auto& [wwn, id] : now.bound) {
        if (boundAt(target, wwn) == id) continue;
        // The ID must be emptied in the mapping store too, or the closing pass of
        // StoreMappingChanges would write the deleted binding again.
        adapter.Mapping().Bind(id, {});
        adapter.SetDeleteMapping(WwnOf(wwn), id);
    }
    for (const auto& [wwn, id] : target.bound) {
        if (boundAt(now, wwn) == id) continue;
        // Bound before the calls below, because SetEnableLunMapping finds its target through the
        // mapping store when it queues the change.
        adapter.Mapping().Bind(id, WwnOf(wwn));
        adapter.SetAddMapping(WwnOf(wwn), id);
        if (!mapOf(target, wwn).empty()) adapter.SetEnableLunMapping(id, 1);
    }
}

}  // namespace

// Leaves out values that ended where they began, such as one changed and later changed back by
// hand.
std::vector<reg::ChangedValue> RollbackPlan::Differences() const {
    std::vector<reg::ChangedValue> differences;
    for (const reg::ChangedValue& value : values)
        if (!(value.before == value.after)) differences.push_back(value);
    return differences;
}

RollbackPlan PlanRollback(int64_t first) {
    RollbackPlan plan;
    plan.first = first;
    reg::ChangeSet set;
    if (reg::Status status = reg::ReadChangeSet(first, set)) {
        plan.refusal = status == reg::kFileNotFound
                           ? "there is no change set " + std::to_string(first) + " in the history"
                           : HiveFailure("cannot read the history", status);
        return plan;
    }
    if (set.undoneBy) {
        plan.refusal = "change set " + std::to_string(first) + " was rolled back already (by " +
                       "change set " + std::to_string(set.undoneBy) + ")";
        return plan;
    }
    std::vector<reg::ChangeSet> sets;
    if (reg::Status status = reg::ReadChangesSince(first, sets)) {
        plan.refusal = HiveFailure("cannot read the history", status);
        return plan;
    }
    std::map<Place, size_t> index;
    std::vector<int64_t> lastSet;
    for (const reg::ChangeSet& later : sets) {
        for (const reg::ChangedValue& value : later.values) {
            // The first set that touches a place supplies its before image and the last its after
            // image. If one set changes 30 to 45 and the next 45 to 60, the plan holds 30 and 60.
            // This needs the sets oldest first.
            auto [at, added] = index.try_emplace(PlaceOf(value), plan.values.size());
            if (added) {
                plan.values.push_back(value);
                lastSet.push_back(later.id);
            } else {
                plan.values[at->second].after = value.after;
                // Runs parallel to plan.values and names the latest set for a place in the refusal
                // below.
                lastSet[at->second] = later.id;
            }
        }
    }
    for (size_t i = 0; i < plan.values.size(); ++i) {
        reg::ChangedValue& value = plan.values[i];
        reg::ValueImage now;
        if (reg::Status status = reg::CurrentImage(value.key, value.name, now)) {
            plan.refusal = HiveFailure("cannot read " + PlaceText(value), status);
            return plan;
        }
        // Going on here would overwrite a change the history knows nothing of, so one such place
        // refuses the whole plan.
        if (!(now == value.after)) {
            plan.refusal = PlaceText(value) + " was changed outside the history since change set " +
                           std::to_string(lastSet[i]) + ": it holds " +
                           ImageText(now, !value.name) + ", the history says " +
                           ImageText(value.after, !value.name);
            return plan;
        }
        value.after = std::move(now);
    }
    return plan;
}

RollbackOutcome RollBack(const RollbackPlan& plan) {
    RollbackOutcome outcome;
    if (!plan.ok()) {
        outcome.failure = plan.refusal;
        return outcome;
    }
    std::optional<reg::Author> author = reg::CurrentAuthor();
    // Marks the set this rollback records as undoing the plan's first set. The scope object has to
    // live until the writes are done.
    if (author) author->undoes = plan.first;
    const reg::AuthorScope scope(author);
    // Taken before anything is written, so that the end of the function can tell whether a new set
    // was recorded.
    const int64_t lastBefore = reg::LastRecordedSet();

    Targets targets;
    std::vector<std::string> gone;  // keys the rollback deletes
    // A key entry with no before image was created by the sets being undone, so the rollback
    // removes that key.
    for (const reg::ChangedValue& value : plan.values)
        if (!value.name && !value.before.present) gone.push_back(Folded(value.key));

    // The adapters whose values change are saved through the model; their
    // keys as they are now, with the planned values over them, are the target.
    ParameterSet defaults;
    const bool serviceKey = InitGlobals(defaults) == 0;
    AdapterTable table;
    // Without the service key's globals no adapters are loaded, and the images are restored
    // directly through the batch below.
    if (serviceKey) table = LoadAdapterTable(defaults);
    std::vector<Adapter*> saved;
    std::vector<std::string> savedPaths;
    for (auto& adapter : table.adapters) {
        const std::string path = AdapterKeyPath(adapter->Bus(), adapter->Slot());
        const std::string name = Folded(AdapterKeyName(adapter->Bus(), adapter->Slot()));
        bool touched = false;
        for (const reg::ChangedValue& value : plan.values)
            touched = touched || Folded(AdapterOfKey(value.key)) == name;
        bool deleted = false;
        for (const std::string& key : gone) deleted = deleted || key == Folded(path);
        // An adapter whose key is to be deleted is not saved through the model, since a save would
        // write to that key; its images go through the restore step alone.
        if (!touched || deleted) continue;
        std::vector<reg::ChangedValue> now;
        if (reg::Status status = reg::SubtreeImages(path, now)) {
            outcome.failure = HiveFailure("cannot read " + path, status);
            return outcome;
        }
        for (const reg::ChangedValue& value : now) targets.Put(value);
        saved.push_back(adapter.get());
        savedPaths.push_back(path);
    }
    // Put after the adapters' current images so that the planned ones win wherever both have the
    // same place.
    for (const reg::ChangedValue& value : plan.values) targets.Put(value);
    for (size_t i = 0; i < saved.size(); ++i) {
        Adapter& adapter = *saved[i];
        adapter.ReadValues();
        const std::string scsiMap = savedPaths[i] + "\\" + kScsiMapKey;
        std::vector<reg::ChangedValue> now;
        reg::SubtreeImages(savedPaths[i], now);
        QueueMappingChanges(adapter, MappingOf(now, scsiMap), MappingOf(targets.Values(), scsiMap));
    }

    // After the adapters' save: whatever it wrote that the target lacks goes again.
    auto restore = [&]() -> reg::Status {
        std::vector<reg::ChangedValue> images = targets.Values();
        for (const std::string& path : savedPaths) {
            std::vector<reg::ChangedValue> now;
            if (reg::Status status = reg::SubtreeImages(path, now)) return status;
            for (reg::ChangedValue& value : now) {
                // Places with a target are in the list already; adding their current image as well
                // would compete with it.
                if (targets.Has(value)) continue;
                value.before = {};
                images.push_back(std::move(value));
            }
        }
        return reg::RestoreImages(images);
    };
    reg::Status status = reg::kSuccess;
    if (!saved.empty()) {
        status = Adapter::SaveAll(saved, restore);
    } else {
        // The batch must exist before restore writes. Commit and flush each run only if the step
        // before succeeded, so a failed restore is not committed.
        reg::WriteBatch batch;
        status = restore();
        if (status == reg::kSuccess) status = batch.Commit();
        if (status == reg::kSuccess) status = reg::FlushKey(reg::Key::LocalMachine());
    }
    if (status != reg::kSuccess) {
        outcome.failure = HiveFailure("the hive did not take the rollback", status);
        return outcome;
    }
    // Driver refusals don't fail the rollback: the registry is already restored, and they are
    // passed on under the adapter's name.
    for (Adapter* adapter : saved)
        for (const DriverRefusal& refusal : adapter->DriverRefusals())
            outcome.driverRefusals.push_back(
                {AdapterKeyName(adapter->Bus(), adapter->Slot()) + " " + refusal.request,
                 refusal.code});
    const int64_t last = reg::LastRecordedSet();
    // An unchanged last set number means that nothing was recorded, which is reported as 0.
    outcome.recorded = last != lastBefore ? last : 0;
    return outcome;
}
