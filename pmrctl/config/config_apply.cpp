/*
 * Turns the differences between a configuration document and the adapters' stored state into
 * staged edits, then saves them together. ApplyConfig first compares the service values, then has
 * AddressAdapters pair entries with adapters, and runs one Stage per adapter. A Stage compares
 * what the document wants with what the adapter holds, adds a line of text per difference and
 * edits the adapter in memory. The registry write comes last, in one SaveAll over the changed
 * adapters. A refusal before that point, or a check run, reads the adapters again so that staged
 * values are dropped.
 */
#include "pmrctl/config/config_apply.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "driver/lun_discovery.h"
#include "driver/scsi.h"
#include "model/lun_map.h"
#include "model/lun_map_rules.h"
#include "model/mapping_edit.h"
#include "model/mapping_texts.h"
#include "model/registry_paths.h"
#include "platform/registry/registry.h"
#include "pmrctl/config/adapter_addressing.h"
#include "ui/profile_offer.h"

namespace config {

namespace {

std::string PollListText(std::span<const uint32_t> polls) {
    if (polls.empty()) return "(none)";
    std::string text;
    for (uint32_t address : polls) text += (text.empty() ? "" : " ") + PollEntryText(address);
    return text;
}

std::string LunText(scsi::FcLun lun) {
    return scsi::FormatFcLun(lun);
}

// A target's map as the document writes it: entries flagged deleted are
// left out, as they are no mapping.
LunMapConfig DocumentMap(const StoredLunMap& stored) {
    LunMapConfig map;
    map.disabled = stored.disabled;
    for (const LunMapEntry& e : stored.entries) {
        if (!(e.flags & kLunDeleted)) map.entries.push_back({{e.lunHigh, e.lunLow}, e.ntLun});
    }
    return map;
}

// Compares whole entries, so an FC LUN that keeps its place but gets another NT LUN counts as not
// held. LunMap then deletes the old pair and adds the new one: NT LUN 3 wanted as 5 gives "delete
// NT LUN 3" and "add NT LUN 5".
bool Holds(const LunMapConfig& map, const LunMapEntryConfig& entry) {
    return std::find(map.entries.begin(), map.entries.end(), entry) != map.entries.end();
}

// Stages the changes of one adapter through the model's mapping edits; each
// change adds its line. The first refusal ends the staging.
class Stage {
  public:
    Stage(Adapter& adapter, const ParameterSet& defaults, std::vector<std::string>& lines)
        : m_Adapter(adapter),
          m_Defaults(defaults),
          m_Lines(lines),
          m_Name(AdapterKeyName(adapter.Bus(), adapter.Slot())) {}

    bool Changed() const { return m_Changed; }
    const DocumentError& Refusal() const { return m_Refusal; }

    // `pointer`: the document's parameters.
    bool Parameters(const ParameterValues& values, const std::string& pointer) {
        m_Pointer = pointer;
        ::Parameters wanted = m_Defaults;
        // The document's values are laid over a copy of the service level, so a parameter missing
        // from a given "parameters" object goes back to its service-level value. It does not keep
        // the adapter's own.
        for (const auto& [info, value] : values) DecodeParameter(*info, value, wanted);
        for (const ParameterInfo& info : ParameterCatalogue()) {
            if (SameParameter(info, m_Adapter, wanted)) continue;
            // Asked only for parameters that would change. A document that repeats the present
            // value of a refused parameter still passes.
            if (std::string refused = ParameterRefusal(m_Defaults.OEMCode, info); !refused.empty())
                return Refuse(m_Pointer + "/" + PointerToken(info.name), refused);
            const bool service = SameParameter(info, wanted, m_Defaults);
            // Must come before CopyParameter, as it reads the old value from the adapter that the
            // copy overwrites.
            Line(std::string(info.name) + ": " + std::to_string(EncodeParameter(info, m_Adapter)) +
                 " -> " + std::to_string(EncodeParameter(info, wanted)) +
                 (service ? " (service level)" : ""));
            CopyParameter(info, wanted, m_Adapter);
        }
        return true;
    }

    // `pointer`: the document's poll list.
    bool PollList(const std::vector<uint32_t>& polls, const std::string& pointer) {
        m_Pointer = pointer;
        const MappingStore& store = m_Adapter.Mapping();
        // The comparison is by position, so the same addresses in another order count as a change.
        if (std::ranges::equal(store.PollList(), polls)) return true;
        if (std::string refused = PollListRefusal(m_Defaults.OEMCode); !refused.empty())
            return Refuse(m_Pointer, refused);
        const std::string before = PollListText(store.PollList());
        const EditResult result = Edit().SetPollList(polls);
        if (!result.ok()) return Refuse(m_Pointer + "/" + std::to_string(result.at), result);
        Line("poll list: " + before + " -> " + PollListText(polls));
        return true;
    }

    // Removals are queued before additions, as the window's Modify does, so
    // that no SCSI ID is ever held by two targets.
    // `pointer`: the document's bindings.
    bool Bindings(const std::vector<BindingConfig>& bindings, const std::string& pointer) {
        m_Pointer = pointer;
        MappingEdit edit = Edit();
        MappingStore& store = m_Adapter.Mapping();
        // A copy of the SCSI IDs as they stood before any edit. The later loops use it to tell new
        // and moved bindings from kept ones, which they could not do from a store that is being
        // edited.
        std::map<uint64_t, int> current;
        for (const TargetBinding& b : store.Bindings()) current[b.wwn.Key()] = b.scsiId;
        std::map<uint64_t, size_t> wanted;
        // Maps each WWPN to its place in the document, for comparing IDs and for naming a fault.
        // The reader has refused duplicate WWPNs, so no index replaces another.
        for (size_t i = 0; i < bindings.size(); ++i) wanted[bindings[i].wwpn.Key()] = i;

        // The maps as stored before anything is queued.
        std::map<uint64_t, LunMapConfig> stored;
        for (const BindingConfig& b : bindings) {
            if (current.contains(b.wwpn.Key()))
                stored[b.wwpn.Key()] = DocumentMap(edit.PendingMap(b.wwpn));
        }

        // Moves are gathered and handed over in one call, so a swap (A from ID 1 to 2, B from 2 to
        // 1) reaches RebindAll as a whole. `moved` runs parallel to `moves`: it holds the document
        // index of each move, which turns result.at into a pointer.
        std::vector<TargetBinding> moves;
        std::vector<size_t> moved;
        for (const TargetBinding& b : store.Bindings()) {
            const auto it = wanted.find(b.wwn.Key());
            const std::string wwn = driver::FormatWwn(b.wwn);
            if (it == wanted.end()) {
                Line("unbind " + wwn + " from SCSI ID " + std::to_string(b.scsiId));
                edit.Unbind(b.wwn);
            } else if (const int id = bindings[it->second].scsiId; id != b.scsiId) {
                Line("rebind " + wwn + " from SCSI ID " + std::to_string(b.scsiId) + " to " +
                     std::to_string(id));
                moves.push_back({id, b.wwn});
                moved.push_back(it->second);
            }
        }
        if (EditResult result = edit.RebindAll(moves); !result.ok())
            return Refuse(BindingPointer(moved[size_t(result.at)]) + "/scsi_id", result);
        for (size_t i = 0; i < bindings.size(); ++i) {
            const BindingConfig& b = bindings[i];
            if (current.contains(b.wwpn.Key())) continue;
            Line("bind " + driver::FormatWwn(b.wwpn) + " to SCSI ID " + std::to_string(b.scsiId));
            if (EditResult result = edit.Bind(b.wwpn, b.scsiId, true); !result.ok())
                return Refuse(BindingPointer(i) + "/wwpn", result);
        }

        for (size_t i = 0; i < bindings.size(); ++i) {
            const BindingConfig& b = bindings[i];
            const auto it = current.find(b.wwpn.Key());
            // A new or moved binding starts without a map; the others keep theirs
            // unless the document gives one.
            const bool kept = it != current.end() && it->second == b.scsiId;
            // Without a "lun_map" in the document, wanted equals now and LunMap changes nothing.
            // For a moved target `now` is empty: a target going from ID 1 to 2 with no "lun_map"
            // gets no entries added, while one that gives two entries has both added.
            const LunMapConfig now = kept ? stored[b.wwpn.Key()] : LunMapConfig{};
            if (!LunMap(edit, i, b, now, b.lunMap.value_or(now))) return false;
        }
        return true;
    }

  private:
    MappingEdit Edit() { return MappingEdit(m_Adapter, StoredRules(m_Adapter)); }

    std::string BindingPointer(size_t index) const {
        return m_Pointer + "/" + std::to_string(index);
    }

    bool Refuse(std::string pointer, std::string reason) {
        m_Refusal = {std::move(pointer), std::move(reason)};
        return false;
    }
    bool Refuse(std::string pointer, const EditResult& result) {
        return Refuse(std::move(pointer), result.reason);
    }

    // Also marks the adapter as changed, and ApplyConfig saves only marked adapters, so an edit
    // without a line would not be written. Lines are added before their edit is tried; when the
    // edit is refused, ApplyConfig clears the list.
    void Line(const std::string& text) {
        m_Lines.push_back(m_Name + " " + text);
        m_Changed = true;
    }

    // Brings one target's map from `now` to `wanted`. If the wanted map is disabled, only the
    // switch matters and entries are not compared. If it is enabled, the map is switched on first
    // where needed, then surplus entries are deleted and lacking ones added. `now` is taken by
    // value because switching on resets it.
    bool LunMap(MappingEdit& edit, size_t index, const BindingConfig& binding, LunMapConfig now,
                const LunMapConfig& wanted) {
        const std::string target = driver::FormatWwn(binding.wwpn) + " ";
        const std::string pointer = BindingPointer(index) + "/lun_map";
        const uint32_t oemCode = m_Defaults.OEMCode;
        if (wanted.disabled) {
            if (now.disabled) return true;
            if (std::string refused = LunMappingSwitchRefusal(oemCode); !refused.empty())
                return Refuse(pointer, refused);
            Line(target + "LUN mapping: disable");
            const EditResult result = edit.SwitchLunMapping(binding.wwpn, false);
            return result.ok() || Refuse(pointer, result);
        }
        if (now.disabled) {
            if (std::string refused = LunMappingSwitchRefusal(oemCode); !refused.empty())
                return Refuse(pointer, refused);
            Line(target + "LUN mapping: enable");
            if (EditResult result = edit.SwitchLunMapping(binding.wwpn, true); !result.ok())
                return Refuse(pointer, result);
            // A map just switched on is taken to be empty, so each wanted entry is added below and
            // none is deleted.
            now = {};
        }
        const bool entriesChange =
            std::ranges::any_of(now.entries, [&](const auto& e) { return !Holds(wanted, e); }) ||
            std::ranges::any_of(wanted.entries, [&](const auto& e) { return !Holds(now, e); });
        // A map whose entries already agree, in whatever order, passes even where changes to LUN
        // maps are refused.
        if (std::string refused = entriesChange ? LunMapRefusal(oemCode) : std::string();
            !refused.empty())
            return Refuse(pointer, refused);
        // Deletions come before additions so that a number can change hands: if NT LUN 3 passes
        // from one FC LUN to another, it is given up before it is asked for again.
        for (const LunMapEntryConfig& e : now.entries) {
            if (Holds(wanted, e)) continue;
            Line(target + "LUN " + LunText(e.fcLun) + ": delete NT LUN " + std::to_string(e.ntLun));
            if (EditResult result = edit.DeleteLun(binding.wwpn, e.fcLun); !result.ok())
                return Refuse(pointer, result);
        }
        // Filled at the first addition, so a target with nothing to add is not queried and one
        // with several additions is queried once. The optional keeps "not asked yet" apart from an
        // empty answer.
        std::optional<std::vector<driver::DiscoveredLun>> reported;
        for (size_t j = 0; j < wanted.entries.size(); ++j) {
            const LunMapEntryConfig& e = wanted.entries[j];
            if (Holds(now, e)) continue;
            Line(target + "LUN " + LunText(e.fcLun) + ": add NT LUN " + std::to_string(e.ntLun));
            if (!reported) reported = Reported(binding.wwpn);
            const EditResult result = edit.AddLun(binding.wwpn, e.fcLun, e.ntLun, *reported);
            // With mapping off no single entry is at fault, so the pointer names the whole map;
            // other faults name the entry's "fc_lun".
            if (result.fault == EditFault::kLunMappingOff) return Refuse(pointer, result);
            if (!result.ok()) return Refuse(pointer + "/" + std::to_string(j) + "/fc_lun", result);
        }
        return true;
    }

    // The LUNs a target reports, found as the window finds them; none when
    // the adapter does not see it.
    std::vector<driver::DiscoveredLun> Reported(driver::Wwn wwpn) {
        const driver::NodeRecord* node = m_Adapter.Device().FindNode(wwpn);
        if (node == nullptr) return {};
        return driver::DiscoverLuns(m_Adapter.Device(), node->fcId, m_Adapter.UseReportLuns != 0);
    }

    Adapter& m_Adapter;
    const ParameterSet& m_Defaults;
    // Set first by Parameters, PollList and Bindings; BindingPointer and the refusals build on it.
    std::string m_Pointer;
    // The result's own list, shared by the stages of all adapters, which is why a refusal at a
    // later adapter also clears the lines of earlier ones.
    std::vector<std::string>& m_Lines;
    std::string m_Name;
    bool m_Changed = false;
    DocumentError m_Refusal;
};

// Compares and does not write. Only the values the document gives are looked at, and the first one
// that differs from the service level refuses the whole document.
bool CheckService(const ParameterValues& service, const ParameterSet& defaults,
                  DocumentError& refusal) {
    for (const auto& [info, value] : service) {
        const uint32_t here = EncodeParameter(*info, defaults);
        if (here == value) continue;
        refusal = {"/service/" + std::string(info->name),
                   "the service level here is " + std::to_string(here) + ", not " +
                       std::to_string(value) + "; pmrctl changes adapter keys only"};
        return false;
    }
    return true;
}

}  // namespace

ApplyResult ApplyConfig(const ConfigDocument& document, AdapterTable& table,
                        const ParameterSet& defaults, bool check) {
    ApplyResult result;
    if (document.service && !CheckService(*document.service, defaults, result.refusal))
        return result;
    Addressing addressing;
    if (!AddressAdapters(document, table, addressing, result.refusal)) return result;
    result.unmatched = addressing.unmatched;

    std::vector<Adapter*> changed;
    const std::vector<AddressedAdapter>& adapters = addressing.adapters;
    for (size_t i = 0; i < adapters.size(); ++i) {
        Adapter& adapter = *adapters[i].adapter;
        const AdapterConfig& config = adapters[i].config;
        // Starts from freshly read values, so the differences found are against what is stored and
        // not against earlier edits in memory.
        adapter.ReadValues();
        const AddressedAdapter& addressed = adapters[i];
        Stage stage(adapter, defaults, result.changes);
        // A member the document leaves out is skipped, and the first refusal stops the rest. A
        // refusal at the third adapter undoes the staging of the first two as well, since the loop
        // below covers 0 to i.
        if ((config.parameters &&
             !stage.Parameters(*config.parameters, addressed.parametersPointer)) ||
            (config.pollList && !stage.PollList(*config.pollList, addressed.pollListPointer)) ||
            (config.bindings && !stage.Bindings(*config.bindings, addressed.bindingsPointer))) {
            // Refused whole: nothing staged is kept.
            for (size_t j = 0; j <= i; ++j) adapters[j].adapter->ReadValues();
            result.refusal = stage.Refusal();
            result.changes.clear();
            return result;
        }
        if (stage.Changed()) changed.push_back(&adapter);
    }
    // A check run returns the same list of changes as a real one, but reads the adapters again so
    // that nothing staged stays in memory. With no changes at all, SaveAll is not called.
    if (check || changed.empty()) {
        for (Adapter* adapter : changed) adapter->ReadValues();
        result.ok = true;
        return result;
    }

    if (const reg::Status status = Adapter::SaveAll(changed); status != reg::kSuccess) {
        const std::string reason = reg::LastHiveError();
        result.failure = "the hive refused the changes (" +
                         (reason.empty() ? reg::StatusText(status) : reason) +
                         "); nothing was written";
        return result;
    }
    // A driver's refusal does not make the call fail: the values are already stored, so `ok` is
    // still set and the refusals are passed on beside it.
    for (const Adapter* adapter : changed) {
        for (const DriverRefusal& refusal : adapter->DriverRefusals()) {
            result.driverRefusals.push_back(
                {AdapterKeyName(adapter->Bus(), adapter->Slot()) + " " + refusal.request,
                 refusal.code});
        }
    }
    result.ok = true;
    return result;
}

}  // namespace config
