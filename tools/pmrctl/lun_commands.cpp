/*
 * Adds the lunmap subcommand, which lists or changes the LUN map of a bound target. LunMap checks
 * the arguments, loads the adapter and finds the target's SCSI ID; a listing then goes straight to
 * PrintMap. Other actions run under the write lock: Queue checks the request against the stored
 * map and stages one change, which WriteValues saves. The map is then read again and printed, so
 * the output shows what is stored.
 */
#include "tools/pmrctl/lun_commands.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/lun_discovery.h"
#include "driver/wwn.h"
#include "model/lun_map_rules.h"
#include "model/number_text.h"
#include "tools/pmrctl/command_support.h"
#include "tools/pmrctl/write_lock.h"

namespace {

struct Options {
    std::string adapter;
    std::string wwpn;
    std::string action = "list";
    std::vector<std::string> operands;
    bool force = false;
    double wait = 0;
    bool json = false;
};

// 16 hexadecimal digits, as the windows write a WWPN or an FC LUN.
std::optional<driver::Wwn> ParseSixteen(const std::string& text) {
    if (text.size() != 16 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return driver::ParseWwn(text);
}

std::optional<int> ParseNtLun(const std::string& text) {
    const auto value = ParseNumberText(text);
    // The limit keeps the conversion to int from overflowing; whether the number is a usable NT
    // LUN is left to NtLunOffered.
    if (!value || *value > INT32_MAX) return std::nullopt;
    return int(*value);
}

std::string FcLunText(uint32_t high, uint32_t low) {
    return driver::FormatWwnLower({high, low});
}

const LunMapEntry* FindEntry(const StoredLunMap& map, driver::Wwn lun) {
    for (const LunMapEntry& entry : map.entries) {
        // An entry marked deleted counts as not there, so its LUN can be added again but not
        // deleted a second time. The result points into `map.entries` and is good for as long as
        // the map is.
        if (entry.lunHigh == lun.high && entry.lunLow == lun.low && !(entry.flags & kLunDeleted))
            return &entry;
    }
    return nullptr;
}

void PrintMap(const StoredLunMap& map, const Options& options, int scsiId) {
    nlohmann::json entries = nlohmann::json::array();
    for (const LunMapEntry& entry : map.entries) {
        entries.push_back({{"fc_lun", FcLunText(entry.lunHigh, entry.lunLow)},
                           {"nt_lun", entry.ntLun},
                           {"deleted", (entry.flags & kLunDeleted) != 0}});
    }
    if (options.json) {
        Print({{"adapter", options.adapter},
               {"wwpn", options.wwpn},
               {"scsi_id", scsiId},
               {"disabled", map.disabled},
               {"entries", entries}});
        return;
    }
    // In text a disabled map is a single line; the JSON form above gives the flag and the entries
    // side by side.
    if (map.disabled) {
        std::printf("Lun Mapping Disabled\n");
        return;
    }
    for (const auto& e : entries) {
        std::printf("%s  NT LUN %3d%s\n", e["fc_lun"].get<std::string>().c_str(),
                    e["nt_lun"].get<int>(), e["deleted"].get<bool>() ? "  Deleted" : "");
    }
}

// Queues the change the action asks for; the refusal's text, or empty.
std::string Queue(Adapter& adapter, const Options& options, const std::string& wwpn, int scsiId,
                  const StoredLunMap& map) {
    const std::string& action = options.action;
    // Comes before all other checks: with LUN mapping off for the adapter, no action that changes
    // a map is accepted.
    if (adapter.MapLuns == 0) {
        return "LUN mapping is off on " + options.adapter + " (pmrctl set " + options.adapter +
               " MapLuns=2)";
    }
    if (action == "disable" || action == "enable") {
        const bool disable = action == "disable";
        // Asking for the state the map is already in is refused, so nothing is written for it.
        if (map.disabled == disable)
            return "LUN mapping of " + wwpn + " is " + (disable ? "disabled" : "enabled") +
                   " already";
        adapter.SetEnableLunMapping(scsiId, disable ? 0 : 1);
        return {};
    }
    if (map.disabled) return "LUN mapping of " + wwpn + " is disabled (lunmap ... enable)";
    // The index is in range because LunMap has compared the number of operands with the action:
    // one for delete, two for add.
    const auto lun = ParseSixteen(options.operands[0]);
    if (!lun) return "not an FC LUN: \"" + options.operands[0] + "\" (16 hexadecimal digits)";
    const std::string lunText = FcLunText(lun->high, lun->low);
    const LunMapEntry* entry = FindEntry(map, *lun);

    if (action == "delete") {
        if (entry == nullptr) return "the LUN map of " + wwpn + " holds no " + lunText;
        // The request names the NT LUN too; it comes from the stored entry, so the user types the
        // FC LUN alone.
        adapter.SetDeleteLun(lunText, scsiId, entry->ntLun);
        return {};
    }
    // What is left here is "add": the other words have returned above, "list" does not reach
    // Queue, and the option accepts no others.
    const auto ntLun = ParseNtLun(options.operands[1]);
    // `map.used` tells which NT LUNs the map holds already; with 3 in use, a second LUN asking for
    // 3 is refused here.
    if (!ntLun || !NtLunOffered(map.used, *ntLun)) {
        return "NT LUN " + options.operands[1] + " is not free (0-" +
               std::to_string(kNtLunCount - 1) + ", each once in a map)";
    }
    if (entry != nullptr)
        return lunText + " is mapped already to NT LUN " + std::to_string(entry->ntLun);
    if (map.entries.size() >= kLunMapMaxEntries) return "the LUN map of " + wwpn + " is full";
    const uint32_t fcId = adapter.FindNodeFcId(wwpn);
    // The target is asked for its LUNs unless --force is given. An `fcId` of 0 means that no node
    // was found for the WWPN, so `reported` stays false and the add is refused, just as for a LUN
    // the target does not list.
    if (!options.force) {
        bool reported = false;
        if (fcId != 0) {
            for (const auto& found :
                 driver::DiscoverLuns(adapter.Device(), fcId, adapter.UseReportLuns != 0))
                reported = reported || (found.high == lun->high && found.low == lun->low);
        }
        if (!reported)
            return wwpn + " reports no LUN " + lunText + " (--force maps it all the same)";
    }
    adapter.SetAddLun(lunText, scsiId, *ntLun);
    return {};
}

int LunMap(const Options& options) {
    const auto wwn = ParseSixteen(options.wwpn);
    if (!wwn) return Fail("not a WWPN: \"" + options.wwpn + "\" (16 hexadecimal digits)");
    // "add" with an FC LUN and an NT LUN gives 2 against 2 and passes; "list" or "disable"
    // followed by any operand is refused.
    const size_t wanted = options.action == "add" ? 2 : options.action == "delete" ? 1 : 0;
    if (options.operands.size() != wanted) {
        std::fprintf(stderr, "pmrctl: lunmap %s takes %s\n", options.action.c_str(),
                     wanted == 2   ? "FC_LUN NT_LUN"
                     : wanted == 1 ? "FC_LUN"
                                   : "nothing more");
        // Wrong usage gives 2, unlike the 1 that Fail returns for a request that could not be
        // carried out.
        return 2;
    }
    const std::string wwpn = driver::FormatWwn(*wwn);
    auto body = [&] {
        const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kKey);
        if (adapter == nullptr) return exitCode;
        std::optional<int> scsiId;
        // The bindings are keyed by SCSI ID, so the target's ID has to be searched for; the map
        // requests in Queue need it.
        for (const TargetBinding& binding : adapter->Mapping().Bindings())
            if (binding.wwn == *wwn) scsiId = binding.scsiId;
        if (!scsiId) return Fail(wwpn + " is not bound on " + options.adapter);
        if (options.action != "list") {
            // The stored map is read here, inside the lock, so the checks in Queue and the write
            // that follows see the same state. It is a temporary that lives until Queue returns,
            // and the refusal is a string of its own.
            const std::string refused =
                Queue(*adapter, options, wwpn, *scsiId, ReadStoredLunMap(*adapter, wwpn));
            if (!refused.empty()) return Fail(refused);
            if (adapter->WriteValues() != 0) return NotSaved();
        }
        // Read afresh instead of reusing the map given to Queue, which dates from before the
        // change.
        PrintMap(ReadStoredLunMap(*adapter, wwpn), options, *scsiId);
        return 0;
    };
    // Listing reads only: it never takes the lock.
    if (options.action == "list") return body();
    return WithWriteLock(options.wait, body);
}

}  // namespace

void AddLunCommands(CLI::App& app, int& exitCode) {
    // Shared with the callback, which runs during parsing after this function has returned; the
    // option targets must still exist then.
    auto options = std::make_shared<Options>();
    auto* lunmap = app.add_subcommand(
        "lunmap",
        "A bound target's LUN map: list, add FC_LUN NT_LUN, delete FC_LUN, disable, enable");
    lunmap->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
    lunmap->add_option("WWPN", options->wwpn, "the bound target's port name, 16 hex digits")
        ->required();
    // IsMember stops other words at parsing, which LunMap and Queue count on, as they do not
    // report an unknown action.
    lunmap->add_option("ACTION", options->action, "list (default), add, delete, disable, enable")
        ->check(CLI::IsMember({"list", "add", "delete", "disable", "enable"}));
    lunmap->add_option("OPERANDS", options->operands, "FC_LUN (16 hex digits) and NT_LUN (0-255)");
    lunmap->add_flag("--force", options->force, "add: map a LUN the target does not report");
    lunmap->add_flag("--json", options->json, "Print the resulting map as JSON");
    AddWaitOption(*lunmap, options->wait);
    lunmap->callback([options, &exitCode] { exitCode = LunMap(*options); });
}
