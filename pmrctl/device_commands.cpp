/*
 * Runs the commands that act on one adapter or on the service's node name settings, and registers
 * them with the parser. Each callback receives the one shared Options, finds its adapter with the
 * access it needs (its key or its device), does the work and prints the result as JSON or plain
 * text. Commands that change something do all of this inside WithWriteLock, so the adapter is
 * looked up under the same lock that covers the change; a dump and a plain look at the node
 * settings go without it.
 */
#include "pmrctl/device_commands.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/dump_files.h"
#include "driver/firmware.h"
#include "driver/memory_regions.h"
#include "model/node_wwn_settings.h"
#include "platform/registry/registry.h"
#include "pmrctl/command_support.h"
#include "pmrctl/status_line.h"
#include "pmrctl/write_lock.h"

namespace pmrctl {

namespace {

// Shared by the five commands. `path` is the image for a firmware download and the base name for a
// dump; an empty `nodeId` or `unique` means the option was not given and the setting stays as it
// is.
struct Options {
    std::string adapter;
    std::string path;
    std::string nodeId;
    bool clear = false;
    std::string unique;
    double wait = 0;
    bool json = false;
    bool force = false;
};

// The outcome lines of a download that did not reach the adapter; any other
// line is the driver's word on a download it took.
bool DownloadFailed(const std::string& outcome) {
    // The texts have to match the driver code's wording exactly, and the caller strips trailing
    // newlines first. Only the IOCTL line is compared by its beginning, so whatever follows those
    // words does not matter.
    return outcome == "Could not open file" || outcome == driver::kImageTooLarge ||
           outcome == "Could not get buffer" || outcome == "Error Reading File" ||
           outcome.rfind("Error occurred during IOCTL", 0) == 0;
}

// Refuses in two steps, present and then unreachable, and deletes the key only when neither holds.
// Both tests run under the lock, on the adapter just loaded.
int Remove(const Options& options) {
    return WithWriteLock(options.wait, [&] {
        const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kKey);
        if (adapter == nullptr) return exitCode;
        // The window offers Remove only for an adapter without driver device.
        if (adapter->Present())
            return Fail("adapter " + options.adapter +
                        " is present; only an absent one is removed");
        // A device that cannot be opened may be this adapter's: not absent.
        if (adapter->Unreachable())
            return Fail("adapter " + options.adapter +
                        " is unreachable (a device cannot be opened); only an absent one is "
                        "removed");
        // "removed" is printed only after the key's deletion has reported success.
        if (adapter->RemoveKey() != reg::kSuccess) return NotSaved();
        if (options.json)
            Print({{"removed", options.adapter}});
        else
            std::printf("removed %s\n", options.adapter.c_str());
        return 0;
    });
}

// In JSON the NodeId is a string of hex digits, or null when it is not set, so a NodeId of 0 ("0")
// differs from none. The digits are upper case without leading zeros: 0xAB gives "AB". Eight
// digits and the terminator fit into `id`.
void PrintNodeWwn(const NodeWwnSettings& settings, const Options& options) {
    char id[16] = "";
    if (settings.nodeId) std::snprintf(id, sizeof id, "%X", *settings.nodeId);
    if (options.json) {
        Print({{"node_id", settings.nodeId ? nlohmann::json(id) : nlohmann::json(nullptr)},
               {"unique", settings.unique}});
        return;
    }
    std::printf("NodeId %s\nUniqueNodeWwns %s\n", settings.nodeId ? id : "(not set)",
                settings.unique ? "on" : "off");
}

int NodeWwn(const Options& options) {
    const std::optional<uint32_t> nodeId = ParseNodeId(options.nodeId);
    // An absent --id is no error, so the text is tested as well as the parsed value. This happens
    // before the lock is asked for, and a mistyped id never waits.
    if (!options.nodeId.empty() && !nodeId)
        return Fail("--id \"" + options.nodeId + "\": up to 8 hexadecimal digits");
    const bool changes = !options.nodeId.empty() || options.clear || !options.unique.empty();
    // One body serves both showing and changing, so a change ends by printing the settings in the
    // same form as a plain look.
    auto body = [&] {
        int exitCode = 0;
        // Only whether loading works matters here; the loaded data is not kept.
        if (!Load(exitCode)) return exitCode;
        std::optional<NodeWwnSettings> settings = ReadNodeWwnSettings();
        if (!settings) return Fail("the service key cannot be opened");
        // The settings read above are edited and written back as a pair, so what the options do
        // not name keeps its value: --unique off alone writes the NodeId back as it was read.
        if (changes) {
            if (nodeId) settings->nodeId = nodeId;
            if (options.clear) settings->nodeId.reset();
            if (!options.unique.empty()) settings->unique = options.unique == "on";
            if (!WriteNodeWwnSettings(*settings)) return NotSaved();
        }
        PrintNodeWwn(*settings, options);
        return 0;
    };
    // Without a change it only reads, and never takes the lock.
    return changes ? WithWriteLock(options.wait, body) : body();
}

// The lock is held for the whole download, which keeps every other command that takes it waiting
// until the driver has answered.
int Firmware(const Options& options) {
    return WithWriteLock(options.wait, [&] {
        const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kDevice);
        if (adapter == nullptr) return exitCode;
        std::string outcome;
        {
            const StatusLine status("Downloading " + options.path + " to " + options.adapter);
            outcome = driver::DownloadFirmwareFile(adapter->Device(), options.path);
        }
        while (!outcome.empty() && outcome.back() == '\n') outcome.pop_back();
        // An outcome that is not one of the known failures is printed as it came, and the exit
        // code is 0.
        if (DownloadFailed(outcome)) return Fail(options.path + ": " + outcome);
        if (options.json)
            Print({{"adapter", options.adapter}, {"file", options.path}, {"result", outcome}});
        else
            std::printf("%s\n", outcome.c_str());
        return 0;
    });
}

// Takes no write lock and therefore has no wait option. It refuses a model without memory regions
// before it looks at any file name.
int Dump(const Options& options) {
    const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kDevice);
    if (adapter == nullptr) return exitCode;
    if (driver::MemoryRegionsFor(adapter->ModelCode()).empty())
        return Fail("adapter " + options.adapter + " has no memory regions to dump");
    if (!options.force) {
        // All names are tested before the first region is read, so one file in the way leaves the
        // others unwritten too. lstat does not follow links, so a link counts as existing even
        // when its target is gone.
        for (const std::string& name : driver::DumpFileNames(adapter->Device(), options.path)) {
            struct stat status;
            if (::lstat(name.c_str(), &status) == 0)
                return Fail(name + " exists; --force replaces it");
        }
    }
    nlohmann::json files = nlohmann::json::array();
    // Keeps the first failure only, while the list of files covers every region.
    std::string failed;
    std::vector<driver::DumpedRegion> dumped;
    {
        const StatusLine status("Reading the memory of " + options.adapter);
        dumped = driver::WriteDumpFiles(adapter->Device(), options.path);
    }
    for (const driver::DumpedRegion& region : dumped) {
        files.push_back({{"file", region.path},
                         {"bytes", region.size},
                         {"read", region.readOk},
                         {"written", region.written}});
        // Tested before the read result, so a region that failed in both ways is reported as not
        // written. If the second region's read fails and the third is not written, the message
        // names the second.
        if (failed.empty() && !region.written) failed = region.path + " was not written";
        if (failed.empty() && !region.readOk) failed = region.path + ": the memory read failed";
    }
    // The list goes out before the failure is returned, so a partial dump still shows what it
    // produced.
    if (options.json) {
        Print({{"adapter", options.adapter}, {"files", files}});
    } else {
        for (const auto& f : files)
            std::printf("%s  %u bytes\n", f["file"].get<std::string>().c_str(),
                        f["bytes"].get<uint32_t>());
    }
    return failed.empty() ? 0 : Fail(failed);
}

// Changes no key itself, but takes the lock so that the reset does not fall into the middle of
// another command's change.
int ResetBus(const Options& options) {
    return WithWriteLock(options.wait, [&] {
        const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kDevice);
        if (adapter == nullptr) return exitCode;
        const dev::IoResult result = adapter->Device().ResetBus();
        // A refusal by the driver gets its exit code from DriverOutcome, and no "reset" line is
        // printed.
        if (!result.ok) return DriverOutcome("ResetBus", result);
        if (options.json)
            Print({{"reset", options.adapter}});
        else
            std::printf("bus of %s reset\n", options.adapter.c_str());
        return 0;
    });
}

}  // namespace

void AddDeviceCommands(CLI::App& app, int& exitCode) {
    // The options are bound by reference to these fields and the callbacks run later; the shared
    // pointer copied into each callback keeps the fields alive until then.
    auto options = std::make_shared<Options>();
    auto adapterAndJson = [options](CLI::App* command) {
        command->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
        command->add_flag("--json", options->json, "Print JSON");
    };

    auto* remove = app.add_subcommand("remove", "Delete the key of an adapter that is absent");
    adapterAndJson(remove);
    AddWaitOption(*remove, options->wait);
    remove->callback([options, &exitCode] { exitCode = Remove(*options); });

    auto* node = app.add_subcommand(
        "node-wwn", "Show or change the node name's lower half (NodeId) and UniqueNodeWwns");
    auto* id = node->add_option("--id", options->nodeId, "NodeId, up to 8 hex digits");
    // The parser refuses --clear together with --id, so NodeWwn never has to choose between a new
    // NodeId and none.
    node->add_flag("--clear", options->clear, "Delete NodeId")->excludes(id);
    // Because the parser lets only these two words through, NodeWwn can compare with "on" and take
    // the other as off.
    node->add_option("--unique", options->unique, "UniqueNodeWwns on or off")
        ->check(CLI::IsMember({"on", "off"}));
    node->add_flag("--json", options->json, "Print JSON");
    AddWaitOption(*node, options->wait);
    node->callback([options, &exitCode] { exitCode = NodeWwn(*options); });

    auto* firmware = app.add_subcommand("firmware", "Download a firmware image file");
    adapterAndJson(firmware);
    firmware->add_option("FILE", options->path, "the image (.awc, .prg, .dwc)")->required();
    AddWaitOption(*firmware, options->wait);
    firmware->callback([options, &exitCode] { exitCode = Firmware(*options); });

    auto* dump = app.add_subcommand("dump", "Write each memory region to a file");
    adapterAndJson(dump);
    dump->add_option("PATH", options->path, "file name; each region gets its own extension")
        ->required();
    dump->add_flag("--force", options->force, "Replace files that exist");
    dump->callback([options, &exitCode] { exitCode = Dump(*options); });

    auto* reset = app.add_subcommand("reset-bus", "Reset the adapter's SCSI bus");
    adapterAndJson(reset);
    AddWaitOption(*reset, options->wait);
    reset->callback([options, &exitCode] { exitCode = ResetBus(*options); });
}

}  // namespace pmrctl
