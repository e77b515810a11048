/*
 * Asks the simulator daemon for the requests its devices received and prints them. Journal finds
 * the daemon through the device setting, sends one query built from the options and gets one page
 * of entries back. Each entry then goes through Line for text or Object for JSON, and both share
 * the small formatters above them. Errors leave through the local Fail, which gives exit code 1.
 */
#include "pmrctl/journal_commands.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/device/device.h"
#include "pmrctl/json_output.h"
#include "pmrctl/number_arguments.h"
#include "sim/journal_client.h"
#include "sim/simulator.h"

namespace pmrctl {

namespace {

using nlohmann::json;

// Inputs longer than this are cut in the text lines (not in --json).
constexpr size_t kShownInputBytes = 128;

// An unset device asks for all devices. A last of 0 means no limit was given, since the option
// itself accepts 1 and up.
struct Options {
    std::optional<int> device;
    uint32_t last = 0;
    bool clear = false;
    bool json = false;
};

// The message goes to standard error as text; the JSON document follows on standard output if
// failure documents were turned on.
int Fail(const std::string& message) {
    std::cerr << "pmrctl: " << message << "\n";
    PrintFailureJson(message);
    return 1;
}

// High half of the byte first: 0x4F gives "4F". There is no separator, so the text is twice as
// long as the input.
std::string HexBytes(std::span<const std::byte> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::byte b : bytes) {
        text += digits[std::to_integer<int>(b) >> 4];
        text += digits[std::to_integer<int>(b) & 15];
    }
    return text;
}

// The longest result, "0xFFFFFFFF", takes 11 characters with its null and fits.
std::string CodeText(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", code);
    return text;
}

// A code without a name is still shown by number, as in Unknown(0x1F).
std::string RequestText(uint32_t code) {
    std::string_view name = driver::RequestName(code);
    return std::string(name.empty() ? "Unknown" : name) + "(" + CodeText(code) + ")";
}

const char* KindText(sim::JournalEntry::Kind kind) {
    switch (kind) {
        case sim::JournalEntry::Kind::Open:
            return "open";
        case sim::JournalEntry::Kind::Request:
            return "request";
        case sim::JournalEntry::Kind::Close:
            return "close";
    }
    // Reached just for a value outside the enumeration.
    return "";
}

std::string Outcome(const sim::JournalEntry& e) {
    return e.ok ? "ok" : "failed error=" + std::to_string(e.error);
}

// Open and close entries end early, as they carry no input or sizes. A request goes on with its
// input, "-" when empty, its capacities and its outcome; the returned byte count is shown on
// success alone.
std::string Line(const sim::JournalEntry& e) {
    std::string line =
        "#" + std::to_string(e.sequence) + " pmrport_" + std::to_string(e.device) + " ";
    switch (e.kind) {
        case sim::JournalEntry::Kind::Open:
            return line + "open " + Outcome(e);
        case sim::JournalEntry::Kind::Close:
            return line + "close";
        case sim::JournalEntry::Kind::Request:
            break;
    }
    line += RequestText(e.code) + " in=";
    if (e.input.empty()) line += "-";
    // min keeps first() within the input. An input of 200 bytes shows 128 of them as 256 digits,
    // then "...(200 bytes)".
    line += HexBytes(std::span(e.input).first(std::min(e.input.size(), kShownInputBytes)));
    if (e.input.size() > kShownInputBytes)
        line += "...(" + std::to_string(e.input.size()) + " bytes)";
    line += " cap=" + std::to_string(e.outputCapacity);
    if (e.dataCapacity) line += " data=" + std::to_string(e.dataCapacity);
    line += " " + Outcome(e);
    if (e.ok) line += " bytes=" + std::to_string(e.bytesReturned);
    return line;
}

// Members are added in stages: a close stops after its kind, an open after its error, and a
// request has them all. The input is written whole here.
json Object(const sim::JournalEntry& e) {
    json o{{"sequence", e.sequence}, {"device", e.device}, {"kind", KindText(e.kind)}};
    if (e.kind == sim::JournalEntry::Kind::Close) return o;
    o["ok"] = e.ok;
    o["error"] = e.error;
    if (e.kind == sim::JournalEntry::Kind::Open) return o;
    o["code"] = CodeText(e.code);
    o["request"] = std::string(driver::RequestName(e.code));
    o["input"] = HexBytes(e.input);
    o["output_capacity"] = e.outputCapacity;
    o["data_capacity"] = e.dataCapacity;
    o["bytes_returned"] = e.bytesReturned;
    return o;
}

int Journal(const Options& options) {
    dev::DeviceSetting setting;
    std::string error;
    if (!dev::ParseDeviceSetting(dev::DeviceSettingText(), setting, error))
        return Fail("PMRPORT_DEVICES: " + error);
    if (setting.kind == "sim")
        return Fail(
            "PMRPORT_DEVICES is sim:" + setting.where +
            ": the in-process simulator's journal lives only inside the program using it; run "
            "pmrport-sim --fabric FILE --dir DIR and use PMRPORT_DEVICES=socket:DIR");
    // Reading and clearing travel in the same query, so no second call is needed to empty the
    // journal. --clear is not narrowed by --device or --last.
    sim::wire::JournalQuery query;
    if (options.device) query.device = uint32_t(*options.device);
    query.last = options.last;
    query.clear = options.clear;
    sim::JournalPage page;
    if (!sim::ReadDaemonJournal(setting.where, query, page, error)) return Fail(error);
    // Told on standard error to keep standard output a clean document; the JSON carries the count
    // too.
    if (page.dropped)
        std::cerr << "pmrctl: " << page.dropped
                  << " older entries were dropped (the daemon keeps the newest)\n";
    if (options.json) {
        json list = json::array();
        for (const auto& e : page.entries) list.push_back(Object(e));
        Print({{"dropped", page.dropped}, {"entries", list}});
        return 0;
    }
    for (const auto& e : page.entries) std::cout << Line(e) << "\n";
    return 0;
}

}  // namespace

void AddJournalCommands(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<Options>();
    auto* journal = app.add_subcommand(
        "journal", "What the simulator daemon's devices received (PMRPORT_DEVICES=socket:DIR)");
    // CLI11 puts a transform ahead of the checks, so Range sees the number IntegerArgument made of
    // the text.
    journal->add_option("--device", options->device, "Only device N (\\\\.\\pmrport_N:)")
        ->transform(IntegerArgument())
        ->check(CLI::Range(0, 1023));
    journal->add_option("--last", options->last, "Only the last K entries")
        ->transform(IntegerArgument())
        ->check(CLI::Range(1u, UINT32_MAX));
    journal->add_flag("--clear", options->clear, "Empty the whole journal once read");
    journal->add_flag("--json", options->json, "Print JSON");
    journal->callback([options, &exitCode] { exitCode = Journal(*options); });
}

}  // namespace pmrctl
