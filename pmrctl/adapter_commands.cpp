/*
 * Provides the pmrctl subcommands that list adapters and show one adapter's settings, nodes, LUNs
 * or memory. AddAdapterCommands registers them with CLI11, and the callback of the chosen one runs
 * its handler and stores the result in the caller's exit code. All of them share one Options
 * object, which parsing fills before the callback runs. A handler loads what it needs, returns
 * early with an exit code if that fails, and otherwise prints its findings as text or, with
 * --json, as one JSON document.
 */
#include "pmrctl/adapter_commands.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "driver/lun_discovery.h"
#include "driver/memory_lines.h"
#include "driver/memory_regions.h"
#include "driver/records.h"
#include "driver/scsi.h"
#include "driver/wwn.h"
#include "model/adapter_table.h"
#include "model/mapping_texts.h"
#include "model/parameter_catalogue.h"
#include "model/registry_paths.h"
#include "platform/registry/registry.h"
#include "pmrctl/command_support.h"
#include "pmrctl/driver_text.h"
#include "pmrctl/parameter_parts.h"

namespace pmrctl {

namespace {

using nlohmann::json;

// One object serves all subcommands, and each fills only the fields it registers. The numbers stay
// text here because Memory reads them as hexadecimal: "100" means 256 bytes.
struct Options {
    std::string adapter;
    std::string wwpn;
    std::string offset;
    std::string count;
    bool reportLuns = false;
    bool json = false;
};

// Pads to six digits, so 0x1EF becomes "0001EF". A value above 0xFFFFFF is not cut but takes up to
// eight digits, which still fit the buffer.
std::string Hex6(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

int Adapters(const Options& options) {
    int exitCode = 0;
    auto loaded = Load(exitCode);
    if (!loaded) return exitCode;
    // Filled only for JSON, where an empty table still prints an empty "adapters" list. Text lines
    // go out as the loop runs, with the driver's strings as they are; only the JSON passes them
    // through DriverText.
    json list = json::array();
    for (const auto& adapter : loaded->table.adapters) {
        if (options.json) {
            list.push_back({{"key", AdapterKeyName(adapter->Bus(), adapter->Slot())},
                            {"description", DriverText(adapter->Description())},
                            {"present", adapter->Present()},
                            {"unreachable", adapter->Unreachable()},
                            {"port_wwn", adapter->PortWwn()},
                            {"node_wwn", adapter->NodeWwn()},
                            {"driver_version", DriverText(adapter->DriverVersion())}});
        } else {
            std::cout << adapter->Description()
                      << (adapter->Unreachable() ? "  (unreachable: a device cannot be opened)"
                                                 : "")
                      << "\n";
        }
    }
    if (options.json) Print({{"adapters", list}});
    return 0;
}

// What `show` tells of an adapter; printed as text or as JSON.
struct ShownParameter {
    std::string name;
    uint32_t value = 0;
    bool own = false;                   // set on the adapter key, else the service's
    std::optional<uint32_t> automatic;  // MapLuns only: AutoMapLuns
    json parts;                         // the settings a packed value holds, or null
};

struct ShownBinding {
    std::string wwpn;
    int scsiId = 0;
    bool present = false;
};

struct Shown {
    std::string key;
    std::string description;
    std::vector<ShownParameter> parameters;
    std::vector<std::string> polls;
    std::vector<ShownBinding> bindings;
};

// Gathers everything before anything is printed, so that the text and JSON forms show the same
// data.
Shown Collect(Adapter& adapter) {
    Shown shown{AdapterKeyName(adapter.Bus(), adapter.Slot()), adapter.Description(), {}, {}, {}};
    reg::Key key;
    reg::OpenKey(reg::Key::LocalMachine(), AdapterKeyPath(adapter.Bus(), adapter.Slot()),
                 reg::Access::kRead, key);
    for (const ParameterInfo& info : ParameterCatalogue()) {
        // A scratch target: the value ReadParameter puts here is dropped, and only its result is
        // kept, as `own`. The value shown comes from the loaded adapter through EncodeParameter.
        // The initialisers follow the order of the fields in ShownParameter and must move with
        // them.
        Parameters probe;
        ShownParameter p{std::string(info.name), EncodeParameter(info, adapter),
                         ReadParameter(key, info, probe), std::nullopt,
                         ParameterParts(info, adapter)};
        if (info.kind == ParameterKind::kMapLuns) p.automatic = adapter.AutoMapLuns;
        shown.parameters.push_back(std::move(p));
    }
    for (uint32_t address : adapter.Mapping().PollList())
        shown.polls.push_back(PollEntryText(address));
    for (const TargetBinding& binding : adapter.Mapping().Bindings()) {
        const std::string text = driver::FormatWwn(binding.wwn);
        // An empty presence text means that the node is not there, so looking at the first
        // character is enough. The lookup uses the same formatted WWN that is shown.
        shown.bindings.push_back({text, binding.scsiId, *adapter.NodePresence(text) != '\0'});
    }
    return shown;
}

json ToJson(const Shown& shown) {
    json parameters = json::array();
    for (const ShownParameter& p : shown.parameters) {
        json entry{{"name", p.name}, {"value", p.value}, {"from", p.own ? "adapter" : "service"}};
        // "auto" and "parts" are left out when they do not apply, not written as null, so a reader
        // of the JSON must test for them.
        if (p.automatic) entry["auto"] = *p.automatic;
        if (!p.parts.is_null()) entry["parts"] = p.parts;
        parameters.push_back(entry);
    }
    json bindings = json::array();
    for (const ShownBinding& b : shown.bindings)
        bindings.push_back({{"wwpn", b.wwpn}, {"scsi_id", b.scsiId}, {"present", b.present}});
    return {{"key", shown.key},
            {"description", DriverText(shown.description)},
            {"parameters", parameters},
            {"poll_list", shown.polls},
            {"bindings", bindings}};
}

// Writes through both std::cout and printf. The lines keep their order only while iostreams stay
// synchronised with stdio, which is the default.
void PrintText(const Shown& shown) {
    std::cout << shown.description << "\n\nParameters:\n";
    for (const ShownParameter& p : shown.parameters) {
        // ParameterPartsText is called for null parts as well; only the two-space gap before it
        // depends on there being any.
        std::printf("  %-24s %10u  (%s)%s%s\n", p.name.c_str(), p.value,
                    p.own ? "adapter" : "service", p.parts.is_null() ? "" : "  ",
                    ParameterPartsText(p.parts).c_str());
    }
    std::cout << "\nStatic poll list:";
    for (const std::string& poll : shown.polls) std::cout << " " << poll;
    std::cout << "\n\nTarget bindings:\n";
    for (const ShownBinding& b : shown.bindings) {
        std::printf("  %s  SCSI ID %3d  %s\n", b.wwpn.c_str(), b.scsiId,
                    b.present ? "(Present)" : "");
    }
}

int Show(const Options& options) {
    // The parameters and bindings need only Needs::kKey, while the commands that talk to the
    // driver through Device() ask for Needs::kDevice. The binding also holds `loaded` until the
    // function returns, for as long as `adapter` is in use.
    const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kKey);
    if (adapter == nullptr) return exitCode;
    const Shown shown = Collect(*adapter);
    if (options.json)
        Print(ToJson(shown));
    else
        PrintText(shown);
    return 0;
}

int Nodes(const Options& options) {
    const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kDevice);
    if (adapter == nullptr) return exitCode;
    // Built for both forms of output: the text below is printed from this array.
    json nodes = json::array();
    for (const driver::NodeRecord& node : adapter->Device().Nodes()) {
        nodes.push_back({{"wwpn", driver::FormatWwn(node.wwpnHigh, node.wwpnLow)},
                         {"fc_id", Hex6(node.fcId)},
                         {"target", (node.flags & driver::kNodeTarget) != 0},
                         {"present", (node.flags & driver::kNodePresent) != 0},
                         {"mapped", node.mapped != 0},
                         {"claimed", node.claimed != 0}});
    }
    if (options.json) {
        Print({{"adapter", options.adapter}, {"nodes", nodes}});
        return 0;
    }
    // The names and types read here must match those stored above. On a const object nlohmann's
    // operator[] requires the name to exist, and get() throws on a wrong type.
    for (const auto& n : nodes) {
        std::printf("%s   %s  %s%s%s%s\n", n["wwpn"].get<std::string>().c_str(),
                    n["fc_id"].get<std::string>().c_str(), n["target"].get<bool>() ? "target" : "",
                    n["present"].get<bool>() ? " (Present)" : "",
                    n["mapped"].get<bool>() ? " mapped" : "",
                    n["claimed"].get<bool>() ? " claimed" : "");
    }
    return 0;
}

int Luns(const Options& options) {
    // Checked before an adapter is loaded, so a typing error is reported without touching a
    // device. The length test admits only the 16-character form, whatever else ParseWwn may take.
    if (!driver::ParseWwn(options.wwpn) || options.wwpn.size() != 16) {
        return Fail("not a WWPN: \"" + options.wwpn + "\" (16 hexadecimal digits)");
    }
    const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kDevice);
    if (adapter == nullptr) return exitCode;
    const uint32_t fcId = adapter->Device().FindNodeFcId(options.wwpn);
    // An FC id of 0 stands for "not found", and discovery is not tried without a node to address.
    if (fcId == 0) return Fail("adapter " + options.adapter + " sees no node " + options.wwpn);

    const auto found = driver::DiscoverLuns(adapter->Device(), fcId, options.reportLuns);
    if (options.json) {
        json luns = json::array();
        for (const auto& lun : found) {
            // A LUN without inquiry text stays in the list, with null in JSON and an empty column
            // in text. Both branches are wrapped in json because the conditional needs one common
            // type.
            luns.push_back(
                {{"lun", scsi::FormatFcLun(lun)},
                 {"inquiry", lun.inquiry ? json(DriverText(*lun.inquiry)) : json(nullptr)}});
        }
        Print({{"adapter", options.adapter}, {"wwpn", options.wwpn}, {"luns", luns}});
        return 0;
    }
    for (const auto& lun : found) {
        std::printf("%s  %s\n", scsi::FormatFcLun(lun).c_str(),
                    lun.inquiry ? lun.inquiry->c_str() : "");
    }
    return 0;
}

int Memory(const Options& options) {
    const auto offset = driver::ParseHexArgument(options.offset);
    const auto count = driver::ParseHexArgument(options.count);
    if (!offset || !count) return Fail("OFFSET and COUNT are hexadecimal numbers (bytes)");
    // The limit is inclusive and is tested before the adapter is loaded. Only COUNT is compared
    // here; OFFSET goes on to ReadMemoryLines as given. The message shows the limit in
    // hexadecimal, as COUNT is typed.
    if (*count > driver::LargestRegionBytes()) {
        char limit[16];
        std::snprintf(limit, sizeof limit, "%X", driver::LargestRegionBytes());
        return Fail("COUNT " + options.count + " is more than an adapter holds (at most " + limit +
                    " bytes)");
    }
    const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kDevice);
    if (adapter == nullptr) return exitCode;
    const auto lines = driver::ReadMemoryLines(adapter->Device(), *offset, *count);
    // The lines come back all together or not at all, so a failed read prints no partial listing.
    if (!lines) return Fail("the driver did not read the memory of " + options.adapter);
    if (options.json) {
        Print({{"adapter", options.adapter}, {"lines", *lines}});
        return 0;
    }
    for (const auto& line : *lines) std::cout << line << "\n";
    return 0;
}

}  // namespace

void AddAdapterCommands(CLI::App& app, int& exitCode) {
    // CLI11 parses after this function has returned, so each callback holds a share of the options
    // to keep them alive. `exitCode` is captured by reference and must outlive the parsing; it
    // keeps the caller's value when none of these subcommands runs.
    auto options = std::make_shared<Options>();
    auto withJson = [options](CLI::App* command) {
        command->add_flag("--json", options->json, "Print JSON");
    };

    auto* adapters = app.add_subcommand("adapters", "List the adapters, one description a line");
    withJson(adapters);
    adapters->callback([options, &exitCode] { exitCode = Adapters(*options); });

    auto* show = app.add_subcommand("show", "An adapter's parameters, poll list and bindings");
    // A missing required argument ends CLI11's parse with an error, so the callback does not run
    // and the handler need not test for it.
    show->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
    withJson(show);
    show->callback([options, &exitCode] { exitCode = Show(*options); });

    auto* nodes = app.add_subcommand("nodes", "The nodes an adapter's driver sees");
    nodes->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
    withJson(nodes);
    nodes->callback([options, &exitCode] { exitCode = Nodes(*options); });

    auto* luns = app.add_subcommand("luns", "Discover a target's LUNs");
    luns->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
    luns->add_option("WWPN", options->wwpn, "the target's port name, 16 hex digits")->required();
    // Not required: without the flag `reportLuns` stays false, and DiscoverLuns is told so.
    luns->add_flag("--report-luns", options->reportLuns, "Ask with REPORT LUNS first");
    withJson(luns);
    luns->callback([options, &exitCode] { exitCode = Luns(*options); });

    auto* memory = app.add_subcommand("memory", "Show adapter memory as words");
    memory->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
    memory->add_option("OFFSET", options->offset, "byte offset, hexadecimal")->required();
    memory->add_option("COUNT", options->count, "bytes, hexadecimal")->required();
    withJson(memory);
    memory->callback([options, &exitCode] { exitCode = Memory(*options); });
}

}  // namespace pmrctl
