/*
 * Turns the loaded adapters into one JSON document and makes the hive match such a document again.
 * An export loads, picks its adapters, builds the whole text and only then writes it out. An apply
 * reads, parses and checks the document first, takes the write lock next and loads the adapters
 * last, so that it compares against what the hive holds under the lock. The result of an apply
 * carries its changes, its unmatched entries and the driver's refusals, and the exit code is drawn
 * from these.
 */
#include "pmrctl/config_commands.h"

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pmrctl/command_support.h"
#include "pmrctl/config/config_apply.h"
#include "pmrctl/config/config_document.h"
#include "pmrctl/config/document_text.h"
#include "pmrctl/output_file.h"
#include "pmrctl/status_line.h"
#include "pmrctl/write_lock.h"

namespace pmrctl {

namespace {

using nlohmann::json;

// Kept apart from 1, so that a script can tell a difference from a failure.
constexpr int kWouldChange = 3;

// One instance serves both subcommands: Export reads `adapters`, `output` and `byWwpn`, Apply the
// rest.
struct Options {
    std::vector<std::string> adapters;
    std::string output;
    std::string file;
    bool check = false;
    bool diff = false;
    bool json = false;
    bool byWwpn = false;
    double wait = 0;
};

int Export(const Options& options) {
    int exitCode = 0;
    auto loaded = Load(exitCode);
    if (!loaded) return exitCode;
    // The pointers taken with get() are borrowed, so `loaded` has to live until the text is built.
    std::vector<Adapter*> adapters;
    if (options.adapters.empty()) {
        for (auto& adapter : loaded->table.adapters) {
            adapter->ReadValues();
            adapters.push_back(adapter.get());
        }
    }
    // Names keep the order they were given in, and the first one not found ends the export before
    // anything is written.
    for (const std::string& name : options.adapters) {
        Adapter* adapter = Find(*loaded, name, exitCode);
        if (adapter == nullptr) return exitCode;
        adapters.push_back(adapter);
    }
    const std::string text =
        config::ExportConfig(adapters, loaded->defaults, options.byWwpn).dump(2) + "\n";
    if (options.output.empty()) {
        std::cout << text;
        return 0;
    }
    std::string error;
    if (!WriteOutputFile(options.output, text, error)) return Fail(error);
    return 0;
}

// Reports its own failure and drops the code Fail returns, so the caller only returns 1 and prints
// nothing more.
bool ReadDocument(const std::string& file, json& document) {
    std::string text;
    std::string failure;
    if (!config::ReadDocumentText(file, text, failure)) {
        Fail(failure);
        return false;
    }
    config::DocumentError error;
    if (!config::ParseDocumentText(text, document, error)) {
        // For {"a":{"b":1,"b":2}} the message is "FILE: /a/b: this member name is given twice";
        // text that is not JSON has no pointer, and the message follows FILE directly.
        Fail(file + ": " + (error.pointer.empty() ? "" : error.pointer + ": ") + error.message);
        return false;
    }
    return true;
}

int Apply(const Options& options) {
    json parsed;
    if (!ReadDocument(options.file, parsed)) return 1;
    config::ConfigDocument document;
    config::DocumentError error;
    if (!config::ReadConfigDocument(parsed, document, error))
        return Fail(options.file + ": " + error.pointer + ": " + error.message,
                    AtPointer(error.pointer));

    // --check only reads; a change is made under the write lock, from what
    // the hive holds once the lock is held.
    std::unique_ptr<instance::SingleInstance> lock;
    // With --check the lock stays null and the test passes. Otherwise `lock` holds until Apply
    // returns, so the outcome is printed under it too.
    if (!options.check && !(lock = TakeWriteLock(options.wait))) return 1;
    int exitCode = 0;
    auto loaded = Load(exitCode);
    if (!loaded) return exitCode;
    config::ApplyResult result;
    {
        // The block ends the status line before any result or error is printed.
        const StatusLine status((options.check ? "Comparing " : "Applying ") + options.file +
                                " across " + std::to_string(loaded->table.adapters.size()) +
                                " adapters");
        result = config::ApplyConfig(document, loaded->table, loaded->defaults, options.check);
    }
    // A failed apply carries either a failure text or a refusal that points into the document; the
    // refusal is used only when the failure text is empty.
    if (!result.ok && !result.failure.empty()) return Fail(result.failure);
    if (!result.ok)
        return Fail(options.file + ": " + result.refusal.pointer + ": " + result.refusal.message,
                    AtPointer(result.refusal.pointer));

    for (const std::string& name : result.unmatched)
        std::cerr << "pmrctl: no adapter here has the port WWN of " << name
                  << "; its entry is left aside\n";
    // Built even without --json, because DriverOutcome takes it as an argument.
    json outcome{{"changed", !result.changes.empty()},
                 {"changes", result.changes},
                 {"unmatched", result.unmatched}};
    const int refused = DriverOutcome(result.driverRefusals, outcome);
    // --json wins over --diff: with both, the changes appear only inside the JSON.
    if (options.json) {
        Print(outcome);
    } else if (options.diff) {
        for (const std::string& line : result.changes) std::cout << line << "\n";
    }
    // Returned after the printing, so the changes are shown even when the driver refused some, and
    // ahead of the code 3.
    if (refused != 0) return refused;
    return options.check && !result.changes.empty() ? kWouldChange : 0;
}

}  // namespace

void AddConfigCommands(CLI::App& app, int& exitCode) {
    // The callbacks run after this function has returned; their copies of the pointer keep the
    // bound fields alive.
    auto options = std::make_shared<Options>();
    auto* config = app.add_subcommand("config", "The whole configuration as one JSON document");
    config->require_subcommand(1);

    auto* exportCommand = config->add_subcommand(
        "export", "Print the service level and each adapter's configuration as JSON");
    exportCommand->add_option("ADAPTER", options->adapters, "BusXSlotY (default: every adapter)");
    exportCommand->add_option("-o,--output", options->output, "Write the document to FILE");
    exportCommand->add_flag("--by-wwpn", options->byWwpn,
                            "Name each adapter by its port WWN (wwpn:...), so that the document "
                            "fits servers whose adapters sit in other slots");
    exportCommand->add_flag("--json", options->json,
                            "Accepted as every command takes it: the document is JSON");
    exportCommand->callback([options, &exitCode] { exitCode = Export(*options); });

    auto* apply = config->add_subcommand(
        "apply", "Make the hive match a document, changing only what differs");
    apply->add_option("FILE", options->file, "The document (- for standard input)")->required();
    apply->add_flag("--check", options->check,
                    "Change nothing; exit 3 when something would change, 0 when nothing would");
    apply->add_flag("--diff", options->diff, "Print each change, one line each");
    apply->add_flag("--json", options->json,
                    "Print {\"changed\", \"changes\", \"unmatched\"} as JSON");
    AddWaitOption(*apply, options->wait);
    apply->callback([options, &exitCode] { exitCode = Apply(*options); });
}

}  // namespace pmrctl
