/*
 * Brings the adapters named in a configuration document to the state it describes. ApplyConfig
 * first compares the service level and resolves all adapter names, so a refusal comes before
 * anything is staged. For each adapter a Stage then compares the current values with the wanted
 * ones, changes the adapter in memory and adds a line of text per difference. Finally the changed
 * adapters are saved in one call or, for a check, read again without saving.
 */
#include "tools/pmrctl/config/config_apply.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "model/lun_map.h"
#include "model/mapping_texts.h"
#include "model/registry_paths.h"
#include "platform/registry/registry.h"

namespace config {

namespace {

std::string PollListText(std::span<const uint32_t> polls) {
    if (polls.empty()) return "(none)";
    std::string text;
    for (uint32_t address : polls) text += (text.empty() ? "" : " ") + PollEntryText(address);
    return text;
}

std::string LunText(driver::Wwn lun) {
    return driver::FormatWwnLower(lun);
}

// The stored map of a target, as the document writes it; `buffer` holds a
// whole map.
LunMapConfig StoredLunMap(const Adapter& adapter, driver::Wwn wwpn, std::span<std::byte> buffer) {
    const size_t length = adapter.ReadLunMap(driver::FormatWwnLower(wwpn), buffer);
    const std::vector<LunMapEntry> entries = DecodeLunMap(buffer.first(length));
    LunMapConfig map;
    // A disabled mapping is stored as a marker among the entries; it becomes the flag and is not
    // passed on as a LUN.
    if (IsDisabledMarker(entries)) {
        map.disabled = true;
        return map;
    }
    for (const LunMapEntry& e : entries) map.entries.push_back({{e.lunHigh, e.lunLow}, e.ntLun});
    return map;
}

bool Holds(const LunMapConfig& map, const LunMapEntryConfig& entry) {
    return std::find(map.entries.begin(), map.entries.end(), entry) != map.entries.end();
}

// Stages the changes of one adapter; each change adds its line.
class Stage {
  public:
    Stage(Adapter& adapter, const ParameterSet& defaults, std::vector<std::string>& lines)
        : m_Adapter(adapter),
          m_Defaults(defaults),
          m_Lines(lines),
          m_Name(AdapterKeyName(adapter.Bus(), adapter.Slot())) {}

    bool Changed() const { return m_Changed; }

    // Starts from the defaults and lays the document's values over them, so a parameter the
    // document leaves out goes back to the service level. With a default of 30 and 60 on the
    // adapter, leaving it out gives "60 -> 30 (service level)". `::Parameters` needs its colons
    // because the bare name means this method here.
    void Parameters(const ParameterValues& values) {
        ::Parameters wanted = m_Defaults;
        for (const auto& [info, value] : values) DecodeParameter(*info, value, wanted);
        for (const ParameterInfo& info : ParameterCatalogue()) {
            if (SameParameter(info, m_Adapter, wanted)) continue;
            const bool service = SameParameter(info, wanted, m_Defaults);
            Line(std::string(info.name) + ": " + std::to_string(EncodeParameter(info, m_Adapter)) +
                 " -> " + std::to_string(EncodeParameter(info, wanted)) +
                 (service ? " (service level)" : ""));
            // Copied after the line is built, since the line still needs the adapter's old value.
            CopyParameter(info, wanted, m_Adapter);
        }
    }

    void PollList(const std::vector<uint32_t>& polls) {
        MappingStore& store = m_Adapter.Mapping();
        // The order counts: the same addresses in another order are a change, and the list is
        // written anew.
        if (std::ranges::equal(store.PollList(), polls)) return;
        Line("poll list: " + PollListText(store.PollList()) + " -> " + PollListText(polls));
        store.ClearPollList();
        for (uint32_t address : polls) store.AddPollAddress(address);
    }

    // Removals are queued before additions, as the window's Modify does, so
    // that no SCSI ID is ever held by two targets.
    void Bindings(const std::vector<BindingConfig>& bindings) {
        MappingStore& store = m_Adapter.Mapping();
        std::map<uint64_t, int> current;
        // Both maps go from a target's key to its SCSI ID, so the loops below can tell new, moved,
        // removed and unchanged targets apart.
        for (const TargetBinding& b : store.Bindings()) current[b.wwn.Key()] = b.scsiId;
        std::map<uint64_t, int> wanted;
        for (const BindingConfig& b : bindings) wanted[b.wwpn.Key()] = b.scsiId;

        // The maps as stored before anything is queued.
        std::map<uint64_t, LunMapConfig> stored;
        // One buffer serves all targets in turn; StoredLunMap copies the entries out before the
        // next read overwrites it.
        std::vector<std::byte> buffer(kLunMapCapacity);
        for (const BindingConfig& b : bindings)
            stored[b.wwpn.Key()] = StoredLunMap(m_Adapter, b.wwpn, buffer);

        for (const TargetBinding& b : store.Bindings()) {
            const auto it = wanted.find(b.wwn.Key());
            const std::string wwn = driver::FormatWwn(b.wwn);
            if (it == wanted.end()) {
                Line("unbind " + wwn + " from SCSI ID " + std::to_string(b.scsiId));
            } else if (it->second != b.scsiId) {
                Line("rebind " + wwn + " from SCSI ID " + std::to_string(b.scsiId) + " to " +
                     std::to_string(it->second));
            } else {
                // A target that keeps its ID is neither removed nor added again, so its stored LUN
                // map stays.
                continue;
            }
            m_Adapter.SetDeleteMapping(wwn, b.scsiId);
        }
        // By now all removals are queued. If A moves from 1 to 2 and B from 2 to 1, both IDs have
        // been given up before A asks for 2.
        for (const BindingConfig& b : bindings) {
            const auto it = current.find(b.wwpn.Key());
            if (it != current.end() && it->second == b.scsiId) continue;
            // A moved target already got its "rebind" line in the loop above, so a line is added
            // here for a new one alone.
            if (it == current.end()) {
                Line("bind " + driver::FormatWwn(b.wwpn) + " to SCSI ID " +
                     std::to_string(b.scsiId));
            }
            m_Adapter.SetAddMapping(driver::FormatWwn(b.wwpn), b.scsiId);
        }
        // The store is rebuilt only now because the removal loop walks its bindings.
        store.ClearBindings();
        for (const BindingConfig& b : bindings) store.Bind(b.scsiId, b.wwpn);

        for (const BindingConfig& b : bindings) {
            const LunMapConfig& before = stored[b.wwpn.Key()];
            // A rebinding drops the stored map: it is made anew under the new ID.
            const auto it = current.find(b.wwpn.Key());
            const bool moved = it != current.end() && it->second != b.scsiId;
            // Without a LUN map in the document the stored one is the wanted one. For a target
            // that stays, both sides are then equal and nothing is queued. For a target with three
            // entries that moves from ID 4 to 6, the left side is empty, so all three are added
            // again under 6.
            LunMap(b, moved ? LunMapConfig{} : before, b.lunMap.value_or(before));
        }
    }

  private:
    void Line(const std::string& text) {
        m_Lines.push_back(m_Name + " " + text);
        m_Changed = true;
    }

    // Queues what leads from `now` to `wanted`. It uses the new SCSI ID, so it has to run after
    // the bindings are queued.
    void LunMap(const BindingConfig& binding, LunMapConfig now, const LunMapConfig& wanted) {
        const std::string target = driver::FormatWwn(binding.wwpn) + " ";
        // Entries do not matter once mapping is to be disabled, so they are not compared.
        if (wanted.disabled) {
            if (now.disabled) return;
            Line(target + "LUN mapping: disable");
            m_Adapter.SetEnableLunMapping(binding.scsiId, 0);
            return;
        }
        if (now.disabled) {
            Line(target + "LUN mapping: enable");
            m_Adapter.SetEnableLunMapping(binding.scsiId, 1);
            // After enabling, the map counts as empty, so the loops delete nothing and add each
            // wanted entry.
            now = {};
        }
        // Deletions go first so that an NT LUN is free before another LUN takes it. If LUN A holds
        // NT LUN 1 and the document gives 1 to LUN B, A's entry is deleted and then B's is added.
        for (const LunMapEntryConfig& e : now.entries) {
            if (Holds(wanted, e)) continue;
            Line(target + "LUN " + LunText(e.fcLun) + ": delete NT LUN " + std::to_string(e.ntLun));
            m_Adapter.SetDeleteLun(LunText(e.fcLun), binding.scsiId, e.ntLun);
        }
        for (const LunMapEntryConfig& e : wanted.entries) {
            if (Holds(now, e)) continue;
            Line(target + "LUN " + LunText(e.fcLun) + ": add NT LUN " + std::to_string(e.ntLun));
            m_Adapter.SetAddLun(LunText(e.fcLun), binding.scsiId, e.ntLun);
        }
    }

    Adapter& m_Adapter;
    const ParameterSet& m_Defaults;
    std::vector<std::string>& m_Lines;
    std::string m_Name;
    bool m_Changed = false;
};

// Service values are compared, not applied: the first that differs from the defaults here fills
// `refusal` with its place in the document.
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
    std::vector<Adapter*> adapters;
    for (const AdapterConfig& config : document.adapters) {
        Adapter* adapter = FindAdapter(table, config.name);
        if (adapter == nullptr) {
            result.refusal = {config.pointer, "no adapter of this name in the hive"};
            return result;
        }
        // Compares the adapters found, not the names, so two spellings that lead to one adapter
        // are caught as well.
        if (std::ranges::find(adapters, adapter) != adapters.end()) {
            result.refusal = {config.pointer, "names an adapter a second time"};
            return result;
        }
        // One push for each entry that passes keeps `adapters[i]` in step with
        // `document.adapters[i]`, which the staging loop relies on.
        adapters.push_back(adapter);
    }

    std::vector<Adapter*> changed;
    for (size_t i = 0; i < adapters.size(); ++i) {
        Adapter& adapter = *adapters[i];
        const AdapterConfig& config = document.adapters[i];
        // The values must be read before staging, since Stage compares against them and reports
        // them as the old ones.
        adapter.ReadValues();
        Stage stage(adapter, defaults, result.changes);
        if (config.parameters) stage.Parameters(*config.parameters);
        if (config.pollList) stage.PollList(*config.pollList);
        if (config.bindings) stage.Bindings(*config.bindings);
        if (stage.Changed()) changed.push_back(&adapter);
    }
    // The lines in `result.changes` stay for the caller to show; the second read puts the stored
    // values back in place of the staged ones.
    if (check || changed.empty()) {
        for (Adapter* adapter : changed) adapter->ReadValues();
        result.ok = true;
        return result;
    }

    // All changed adapters go into one call because the failure text speaks for them together. On
    // failure `result.changes` still lists what was staged, so a caller must look at `ok` before
    // reporting it as done.
    if (const reg::Status status = Adapter::SaveAll(changed); status != reg::kSuccess) {
        const std::string reason = reg::LastHiveError();
        result.failure = "the hive refused the changes (" +
                         (reason.empty() ? reg::StatusText(status) : reason) +
                         "); nothing was written";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace config
