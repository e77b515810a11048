#include "tools/pmrctl/registry_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/registry/reg_encoding.h"
#include "platform/registry/reg_file.h"

namespace {

struct ExportOptions {
    std::string key;
    std::string output;
    bool regedit4 = false;
    bool utf16 = false;
};

int Fail(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "pmrctl: registry %s: %s\n", command.c_str(), message.c_str());
    return 1;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string CannotWrite(const std::string& path, int err) {
    return path + ": cannot write: " + std::strerror(err);
}

// Writes into what is there, as a shell redirection would: a device, a FIFO,
// a terminal, or a file whose owner this user cannot keep on a replacement.
bool WriteInPlace(const std::string& path, const std::string& text, std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = CannotWrite(path, errno);
        return false;
    }
    bool ok = WriteAll(fd, text);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) error = CannotWrite(path, err);
    return ok;
}

// Writes the whole text or nothing: a temporary file beside `path`, given
// the mode and owner of the file it replaces (`existing`, if any), renamed
// over it once complete.
bool ReplaceFileWhole(const std::string& path, const struct stat* existing, const std::string& text,
                      std::string& error) {
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = CannotWrite(path, errno);
        return false;
    }
    int err = 0;
    bool ok = true;
    if (existing != nullptr) {
        if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // Only the owner's own replacement could keep the owner: write
            // into the file instead.
            close(fd);
            unlink(temp.c_str());
            return WriteInPlace(path, text, error);
        }
        ok = fchmod(fd, existing->st_mode & 07777) == 0;
    } else {
        // mkstemp makes the file private; a new export gets the usual mode.
        mode_t mask = umask(0);
        umask(mask);
        ok = fchmod(fd, 0666 & ~mask) == 0;
    }
    if (!ok) err = errno;
    if (ok && !(WriteAll(fd, text) && fsync(fd) == 0)) {
        ok = false;
        err = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        error = CannotWrite(path, err);
    }
    return ok;
}

// Only a regular file (or a new name) is replaced; a symbolic link is
// followed to the file it names; anything else is written into as it is.
bool WriteExport(const std::string& path, const std::string& text, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = CannotWrite(path, errno);
            return false;
        }
        struct stat link {};
        // A dangling link: the shell would create the file it names.
        if (lstat(path.c_str(), &link) == 0) return WriteInPlace(path, text, error);
        return ReplaceFileWhole(path, nullptr, text, error);
    }
    if (S_ISDIR(st.st_mode)) {
        error = CannotWrite(path, EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) return WriteInPlace(path, text, error);
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        error = CannotWrite(path, errno);
        return false;
    }
    const std::string target = resolved;
    std::free(resolved);
    return ReplaceFileWhole(target, &st, text, error);
}

int RunExport(const ExportOptions& options) {
    std::string text;
    reg::RegFileResult result = reg::ExportRegText(
        options.key, text,
        options.regedit4 ? reg::RegFormat::kRegedit4 : reg::RegFormat::kVersion5);
    if (!result.ok()) return Fail("export", result.message);
    std::string error;
    if (options.utf16) {
        std::string bytes;
        if (!reg::EncodeUtf16RegFile(text, bytes, error)) return Fail("export", error);
        text = std::move(bytes);
    }
    if (!options.output.empty()) {
        if (!WriteExport(options.output, text, error)) return Fail("export", error);
        return 0;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return Fail("export", std::string("standard output: ") + std::strerror(errno));
    return 0;
}

int RunImport(const std::string& file) {
    reg::RegFileResult result = reg::ImportRegFile(file);
    return result.ok() ? 0 : Fail("import", result.message);
}

}  // namespace

void AddRegistryCommands(CLI::App& app, int& exitCode) {
    CLI::App* registry = app.add_subcommand(
        "registry", "Export and import the registry hive (PMRPORT_REGISTRY) as .reg text");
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

    auto file = std::make_shared<std::string>();
    CLI::App* importer = registry->add_subcommand(
        "import", "Apply a .reg file; nothing of a file that fails is applied");
    importer->add_option("FILE", *file, ".reg file to import")->required();
    importer->callback([file, &exitCode] { exitCode = RunImport(*file); });
}
