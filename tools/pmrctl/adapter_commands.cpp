/*
 * Adds the pmrctl subcommands that list adapters and show one adapter's settings, nodes, LUNs and
 * memory. AddAdapterCommands only declares them; CLI11 runs the callback of the chosen one while
 * it parses the command line, and the callback leaves its result in the caller's exit code. The
 * commands share one Options object, load the adapter table through Load and print either JSON or
 * plain text. Those that question the driver get their adapter from FindPresent, while showing the
 * stored settings makes do with Find. Load and the two lookups report failure through an empty
 * result and the exit code to return.
 */
#include "tools/pmrctl/adapter_commands.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "driver/lun_discovery.h"
#include "driver/memory_lines.h"
#include "driver/memory_regions.h"
#include "driver/records.h"
#include "driver/wwn.h"
#include "model/adapter_table.h"
#include "model/mapping_texts.h"
#include "model/parameter_catalogue.h"
#include "model/registry_paths.h"
#include "platform/registry/registry.h"
#include "tools/pmrctl/command_support.h"
#include "tools/pmrctl/driver_text.h"

namespace {

using nlohmann::json;

// Numbers and port names stay text here; the commands parse them, so that they can word the error
// themselves.
struct Options {
    std::string adapter;
    std::string wwpn;
    std::string offset;
    std::string count;
    bool reportLuns = false;
    bool json = false;
};

// Six digits is a minimum: 0xE1 gives "0000E1", and a value above 24 bits prints in full, which at
// eight digits still fits the buffer.
std::string Hex6(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

// Both halves keep their leading zeros, so the text is 16 digits long and needs 17 bytes with its
// terminator.
std::string LunText(uint32_t high, uint32_t low) {
    char text[20];
    std::snprintf(text, sizeof text, "%08x%08x", high, low);
    return text;
}

int Adapters(const Options& options) {
    int exitCode = 0;
    auto loaded = Load(exitCode);
    if (!loaded) return exitCode;
    // Starting from an array and not a default json value makes an empty table print as [] instead
    // of null.
    json list = json::array();
    for (const auto& adapter : loaded->table.adapters) {
        if (options.json) {
            list.push_back({{"key", AdapterKeyName(adapter->Bus(), adapter->Slot())},
                            {"description", DriverText(adapter->Description())},
                            {"present", adapter->Present()},
                            {"port_wwn", adapter->PortWwn()},
                            {"node_wwn", adapter->NodeWwn()},
                            {"driver_version", DriverText(adapter->DriverVersion())}});
        } else {
            std::cout << adapter->Description() << "\n";
        }
    }
    if (options.json) Print(list);
    return 0;
}

int Show(const Options& options) {
    int exitCode = 0;
    auto loaded = Load(exitCode);
    if (!loaded) return exitCode;
    // The adapter is looked up in `loaded`, which therefore has to live until the last use of the
    // pointer.
    Adapter* adapter = Find(*loaded, options.adapter, exitCode);
    if (adapter == nullptr) return exitCode;

    reg::Key key;
    reg::OpenKey(reg::Key::LocalMachine(), AdapterKeyPath(adapter->Bus(), adapter->Slot()),
                 reg::Access::kRead, key);
    json parameters = json::array();
    for (const ParameterInfo& info : ParameterCatalogue()) {
        Parameters probe;
        // Only the answer whether the adapter's own key holds the parameter is used; `probe` takes
        // the value read and is thrown away. The value shown comes from the adapter's loaded
        // field, which is the one in effect.
        const bool own = ReadParameter(key, info, probe);
        json entry{{"name", std::string(info.name)},
                   {"value", adapter->*info.field},
                   {"from", own ? "adapter" : "service"}};
        // Appears in the JSON alone: the text output below prints just the name, value and origin.
        if (info.kind == ParameterKind::kMapLuns) entry["auto"] = adapter->AutoMapLuns;
        parameters.push_back(entry);
    }
    json polls = json::array();
    for (uint32_t address : adapter->Mapping().PollList()) polls.push_back(PollEntryText(address));
    json bindings = json::array();
    for (const TargetBinding& binding : adapter->Mapping().Bindings()) {
        const std::string text = driver::FormatWwn(binding.wwn);
        // Presence comes back as text, so a first character other than the terminator means that
        // the node is present.
        bindings.push_back({{"wwpn", text},
                            {"scsi_id", binding.scsiId},
                            {"present", *adapter->NodePresence(text) != '\0'}});
    }

    if (options.json) {
        Print({{"key", AdapterKeyName(adapter->Bus(), adapter->Slot())},
               {"description", DriverText(adapter->Description())},
               {"parameters", parameters},
               {"poll_list", polls},
               {"bindings", bindings}});
        return 0;
    }
    std::cout << adapter->Description() << "\n\nParameters:\n";
    // The text is printed from the JSON rows built above, so both forms show the same data. The
    // types asked of get have to match what was stored.
    for (const auto& p : parameters) {
        std::printf("  %-24s %10u  (%s)\n", p["name"].get<std::string>().c_str(),
                    p["value"].get<uint32_t>(), p["from"].get<std::string>().c_str());
    }
    std::cout << "\nStatic poll list:";
    for (const auto& p : polls) std::cout << " " << p.get<std::string>();
    std::cout << "\n\nTarget bindings:\n";
    for (const auto& b : bindings) {
        std::printf("  %s  SCSI ID %3d  %s\n", b["wwpn"].get<std::string>().c_str(),
                    b["scsi_id"].get<int>(), b["present"].get<bool>() ? "(Present)" : "");
    }
    return 0;
}

// The list is the driver's, including nodes that are absent or no targets; the flags tell them
// apart, and nothing is filtered or sorted here.
int Nodes(const Options& options) {
    int exitCode = 0;
    auto loaded = Load(exitCode);
    if (!loaded) return exitCode;
    Adapter* adapter = FindPresent(*loaded, options.adapter, exitCode);
    if (adapter == nullptr) return exitCode;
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
        Print(nodes);
        return 0;
    }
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
    int exitCode = 0;
    // Checked before the table is loaded, so a mistyped name is reported as such. The length is
    // tested as well as the parse, because the message promises exactly 16 digits.
    if (!driver::ParseWwn(options.wwpn) || options.wwpn.size() != 16) {
        return Fail("not a WWPN: \"" + options.wwpn + "\" (16 hexadecimal digits)");
    }
    auto loaded = Load(exitCode);
    if (!loaded) return exitCode;
    Adapter* adapter = FindPresent(*loaded, options.adapter, exitCode);
    if (adapter == nullptr) return exitCode;
    const uint32_t fcId = adapter->Device().FindNodeFcId(options.wwpn);
    // An FC ID of 0 stands for "no such node", so discovery is never started with it.
    if (fcId == 0) return Fail("adapter " + options.adapter + " sees no node " + options.wwpn);

    const auto found = driver::DiscoverLuns(adapter->Device(), fcId, options.reportLuns);
    if (options.json) {
        json luns = json::array();
        for (const auto& lun : found) {
            luns.push_back(
                {{"lun", LunText(lun.high, lun.low)},
                 {"inquiry", lun.inquiry ? json(DriverText(*lun.inquiry)) : json(nullptr)}});
        }
        Print(luns);
        return 0;
    }
    for (const auto& lun : found) {
        std::printf("%s  %s\n", LunText(lun.high, lun.low).c_str(),
                    lun.inquiry ? lun.inquiry->c_str() : "");
    }
    return 0;
}

int Memory(const Options& options) {
    int exitCode = 0;
    const auto offset = driver::ParseHexArgument(options.offset);
    const auto count = driver::ParseHexArgument(options.count);
    // Both arguments are read as hexadecimal, so a COUNT of 100 asks for 256 bytes.
    if (!offset || !count) return Fail("OFFSET and COUNT are hexadecimal numbers (bytes)");
    // Refuses a count above the largest region before any adapter is opened or read. The limit is
    // printed in hexadecimal, the form in which COUNT is typed.
    if (*count > driver::LargestRegionBytes()) {
        char limit[16];
        std::snprintf(limit, sizeof limit, "%X", driver::LargestRegionBytes());
        return Fail("COUNT " + options.count + " is more than an adapter holds (at most " + limit +
                    " bytes)");
    }
    auto loaded = Load(exitCode);
    if (!loaded) return exitCode;
    Adapter* adapter = FindPresent(*loaded, options.adapter, exitCode);
    if (adapter == nullptr) return exitCode;
    const auto lines = driver::ReadMemoryLines(adapter->Device(), *offset, *count);
    if (!lines) return Fail("the driver did not read the memory of " + options.adapter);
    if (options.json) {
        Print(*lines);
        return 0;
    }
    for (const auto& line : *lines) std::cout << line << "\n";
    return 0;
}

}  // namespace

void AddAdapterCommands(CLI::App& app, int& exitCode) {
    // The callbacks run after this function has returned, so each holds its own share of the
    // options. The exit code is captured by reference and has to outlive the parsing of `app`.
    auto options = std::make_shared<Options>();
    // Every command's flag writes the same field, as ADAPTER does for the four commands that take
    // it. That works as long as one subcommand runs per parse.
    auto withJson = [options](CLI::App* command) {
        command->add_flag("--json", options->json, "Print JSON");
    };

    auto* adapters = app.add_subcommand("adapters", "List the adapters, one description a line");
    withJson(adapters);
    adapters->callback([options, &exitCode] { exitCode = Adapters(*options); });

    auto* show = app.add_subcommand("show", "An adapter's parameters, poll list and bindings");
    // CLI11 rejects the command line when a required argument is missing, so the callback can rely
    // on a name being there.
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
