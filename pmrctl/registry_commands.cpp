/*
 * Moves registry content between the hive and .reg text. Export builds the complete text in
 * memory, re-encodes it if asked, and only then sends it to a file or standard output, so a failed
 * conversion leaves no partial output. Import hands the file to the registry layer while holding
 * the write lock; export takes no lock.
 */
#include "pmrctl/registry_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/registry/reg_encoding.h"
#include "platform/registry/reg_file.h"
#include "pmrctl/json_output.h"
#include "pmrctl/output_file.h"
#include "pmrctl/write_lock.h"

namespace pmrctl {

namespace {

struct ExportOptions {
    std::string key;
    std::string output;
    bool regedit4 = false;
    bool utf16 = false;
};

// Reports the same failure as a line on stderr and through PrintFailureJson, then returns 1 so
// that callers can return the call itself. Command "export" with message "x" prints "pmrctl:
// registry export: x".
int Fail(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "pmrctl: registry %s: %s\n", command.c_str(), message.c_str());
    PrintFailureJson("registry " + command + ": " + message);
    return 1;
}

int RunExport(const ExportOptions& options) {
    std::string text;
    reg::RegFileResult result = reg::ExportRegText(
        options.key, text,
        options.regedit4 ? reg::RegFormat::kRegedit4 : reg::RegFormat::kVersion5);
    if (!result.ok()) return Fail("export", result.message);
    std::string error;
    // The options exclude each other, so text encoded here was made in the version 5 format.
    if (options.utf16) {
        std::string bytes;
        if (!reg::EncodeUtf16RegFile(text, bytes, error)) return Fail("export", error);
        text = std::move(bytes);
    }
    if (!options.output.empty()) {
        if (!WriteOutputFile(options.output, text, error)) return Fail("export", error);
        return 0;
    }
    // The explicit size matters because UTF-16 text contains zero bytes. Flushing here makes a
    // late write error, such as a full disk, a failure of this export.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return Fail("export", std::string("standard output: ") + std::strerror(errno));
    return 0;
}

struct ImportOptions {
    std::string file;
    double wait = 0;
};

// An import writes under the lock, as every other write does.
int RunImport(const ImportOptions& options) {
    return WithWriteLock(options.wait, [&] {
        reg::RegFileResult result = reg::ImportRegFile(options.file);
        // This result becomes the exit code through WithWriteLock, which itself returns 1 when the
        // lock is not obtained.
        return result.ok() ? 0 : Fail("import", result.message);
    });
}

}  // namespace

void AddRegistryCommands(CLI::App& app, int& exitCode) {
    CLI::App* registry = app.add_subcommand(
        "registry", "Export and import the registry hive (PMRPORT_REGISTRY) as .reg text");
    // Exactly one of export and import must follow; registry alone is a usage error.
    registry->require_subcommand(1);

    auto options = std::make_shared<ExportOptions>();
    CLI::App* exporter =
        registry->add_subcommand("export", "Write a key with everything below it as .reg text");
    exporter->add_option(
        "KEY", options->key,
        "Key to export, e.g. HKEY_LOCAL_MACHINE\\System (default: the whole hive)");
    exporter->add_option("-o,--output", options->output,
                         "Write to FILE instead of standard output");
    CLI::Option* regedit4 =
        exporter->add_flag("--regedit4", options->regedit4, "Write the REGEDIT4 header");
    exporter
        ->add_flag("--utf16", options->utf16,
                   "Write UTF-16LE with a byte-order mark and CRLF line ends, as the Windows "
                   "registry editor does")
        ->excludes(regedit4);
    exporter->callback([options, &exitCode] { exitCode = RunExport(*options); });

    auto import = std::make_shared<ImportOptions>();
    CLI::App* importer = registry->add_subcommand(
        "import", "Apply a .reg file; nothing of a file that fails is applied");
    importer->add_option("FILE", import->file, ".reg file to import")->required();
    AddWaitOption(*importer, import->wait);
    importer->callback([import, &exitCode] { exitCode = RunImport(*import); });
}

}  // namespace pmrctl
