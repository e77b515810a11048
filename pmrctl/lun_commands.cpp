/*
 * Lists or changes the LUN map of one bound target. LunMap checks the arguments, loads the adapter
 * and, for a change, has Queue put the edit on it before WriteValues stores it. PrintMap then
 * shows the map as read back, along with the driver's refusals. A change runs as a whole under the
 * write lock, from loading to printing.
 */
#include "pmrctl/lun_commands.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/lun_discovery.h"
#include "driver/scsi.h"
#include "driver/wwn.h"
#include "model/lun_map_rules.h"
#include "model/mapping_edit.h"
#include "model/number_text.h"
#include "pmrctl/command_support.h"
#include "pmrctl/write_lock.h"
#include "ui/profile_offer.h"

namespace pmrctl {

namespace {

struct Options {
    std::string adapter;
    std::string wwpn;
    std::string action = "list";
    // What is expected here depends on the action: two for add, one for delete, none for the
    // others. LunMap checks the count before Queue indexes them.
    std::vector<std::string> operands;
    bool force = false;
    double wait = 0;
    bool json = false;
};

// Just makes sure that the number fits an int. The limit of the map is not tested here, so 300
// passes on to AddLun.
std::optional<int> ParseNtLun(const std::string& text) {
    const auto value = ParseNumberText(text);
    if (!value || *value > INT32_MAX) return std::nullopt;
    return int(*value);
}

// The map after a save and what the driver said of it: the exit code.
int PrintMap(const StoredLunMap& map, const Options& options, int scsiId,
             std::span<const DriverRefusal> refusals) {
    nlohmann::json entries = nlohmann::json::array();
    for (const LunMapEntry& entry : map.entries) {
        entries.push_back({{"fc_lun", scsi::FormatFcLun({entry.lunHigh, entry.lunLow})},
                           {"nt_lun", entry.ntLun},
                           {"deleted", (entry.flags & kLunDeleted) != 0}});
    }
    nlohmann::json result{{"adapter", options.adapter},
                          {"wwpn", options.wwpn},
                          {"scsi_id", scsiId},
                          {"disabled", map.disabled},
                          {"entries", entries}};
    // Must run before Print, since the document is handed to it and may gain an "error" member.
    const int exitCode = DriverOutcome(refusals, result);
    if (options.json) {
        Print(result);
        return exitCode;
    }
    if (map.disabled) std::printf("Lun Mapping Disabled\n");
    // A disabled map prints no entries as text, while the JSON document still lists them beside
    // "disabled".
    for (const auto& e : map.disabled ? nlohmann::json::array() : entries) {
        std::printf("%s  NT LUN %3d%s\n", e["fc_lun"].get<std::string>().c_str(),
                    e["nt_lun"].get<int>(), e["deleted"].get<bool>() ? "  Deleted" : "");
    }
    return exitCode;
}

// Queues the change the action asks for; the refusal's text, or empty.
std::string Queue(Adapter& adapter, const Options& options, uint32_t oemCode, driver::Wwn target) {
    const std::string& action = options.action;
    // The edit works on the adapter in memory; nothing is stored until LunMap calls WriteValues.
    MappingEdit edit(adapter, StoredRules(adapter));
    EditResult result;
    const bool switching = action == "disable" || action == "enable";
    // Switching the mapping and editing its entries are refused by different rules, both judged by
    // the OEM code and both asked before any operand is parsed.
    if (std::string refused = switching ? LunMappingSwitchRefusal(oemCode) : LunMapRefusal(oemCode);
        !refused.empty())
        return refused;
    if (switching) {
        result = edit.SwitchLunMapping(target, action == "enable");
    } else if (const auto lun = scsi::ParseFcLun(options.operands[0]); !lun) {
        return "not an FC LUN: \"" + options.operands[0] + "\" (16 hexadecimal digits)";
    } else if (action == "delete") {
        // lun, declared in the condition above, is still in scope in the later branches, and is
        // set there because the branch for a failed parse has returned.
        result = edit.DeleteLun(target, *lun);
    } else {
        const auto ntLun = ParseNtLun(options.operands[1]);
        if (!ntLun) {
            return "NT LUN " + options.operands[1] + " is not free (0-" +
                   std::to_string(kNtLunCount - 1) + ", each once in a map)";
        }
        // The LUNs the target reports, found as the window finds them.
        std::optional<std::vector<driver::DiscoveredLun>> reported;
        // No list and an empty list differ. With --force reported stays unset and AddLun gets
        // nullopt; otherwise it is set, and remains empty if the target's node is not found.
        if (!options.force) {
            reported.emplace();
            if (const driver::NodeRecord* node = adapter.Device().FindNode(target))
                *reported =
                    driver::DiscoverLuns(adapter.Device(), node->fcId, adapter.UseReportLuns != 0);
        }
        result =
            edit.AddLun(target, *lun, *ntLun,
                        reported ? std::optional<std::span<const driver::DiscoveredLun>>(*reported)
                                 : std::nullopt);
    }
    // The edit's reason knows nothing of the command line, so the command or option that gets past
    // the fault is added here.
    if (result.fault == EditFault::kLunMappingOff)
        result.reason += " (pmrctl set " + options.adapter + " MapLuns=2)";
    if (result.fault == EditFault::kNotReported) result.reason += " (--force maps it all the same)";
    // Empty when the edit was queued, which LunMap takes as leave to save.
    return result.reason;
}

int LunMap(const Options& options) {
    const auto wwn = driver::ParseWwpn(options.wwpn);
    if (!wwn) return Fail("not a WWPN: \"" + options.wwpn + "\" (16 hexadecimal digits)");
    // A wrong count is a usage error with exit code 2, found before the adapter is loaded or the
    // lock taken: "add" with one operand ends here.
    const size_t wanted = options.action == "add" ? 2 : options.action == "delete" ? 1 : 0;
    if (options.operands.size() != wanted) {
        std::fprintf(stderr, "pmrctl: lunmap %s takes %s\n", options.action.c_str(),
                     wanted == 2   ? "FC_LUN NT_LUN"
                     : wanted == 1 ? "FC_LUN"
                                   : "nothing more");
        return 2;
    }
    // The map is read back under this formatted name, not under the text as typed.
    const std::string wwpn = driver::FormatWwn(*wwn);
    // Loading belongs inside the body: run under the lock, it makes the edit start from values
    // that no other holder of the lock can still be changing.
    auto body = [&] {
        const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kKey);
        if (adapter == nullptr) return exitCode;
        const int scsiId = adapter->Mapping().IdOf(*wwn);
        // A negative id means the target has no binding, and so no map to list or edit.
        if (scsiId < 0) return Fail(wwpn + " is not bound on " + options.adapter);
        if (options.action != "list") {
            const std::string refused = Queue(*adapter, options, loaded->defaults.OEMCode, *wwn);
            if (!refused.empty()) return Fail(refused);
            if (adapter->WriteValues() != 0) return NotSaved();
        }
        // Read again after the save, so the output shows the stored map instead of the queued
        // edit.
        return PrintMap(ReadStoredLunMap(*adapter, wwpn), options, scsiId,
                        adapter->DriverRefusals());
    };
    // Listing reads only: it never takes the lock.
    if (options.action == "list") return body();
    return WithWriteLock(options.wait, body);
}

}  // namespace

// The callback shares ownership of the options and writes exitCode by reference, so the caller's
// variable must outlive the parse.
void AddLunCommands(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<Options>();
    auto* lunmap = app.add_subcommand(
        "lunmap",
        "A bound target's LUN map: list, add FC_LUN NT_LUN, delete FC_LUN, disable, enable");
    lunmap->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
    lunmap->add_option("WWPN", options->wwpn, "the bound target's port name, 16 hex digits")
        ->required();
    lunmap->add_option("ACTION", options->action, "list (default), add, delete, disable, enable")
        ->check(CLI::IsMember({"list", "add", "delete", "disable", "enable"}));
    lunmap->add_option("OPERANDS", options->operands, "FC_LUN (16 hex digits) and NT_LUN (0-255)");
    lunmap->add_flag("--force", options->force, "add: map a LUN the target does not report");
    lunmap->add_flag("--json", options->json, "Print the resulting map as JSON");
    AddWaitOption(*lunmap, options->wait);
    lunmap->callback([options, &exitCode] { exitCode = LunMap(*options); });
}

}  // namespace pmrctl
