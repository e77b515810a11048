#include "pmrctl/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pmrctl {

namespace {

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

}  // namespace

bool WriteOutputFile(const std::string& path, const std::string& text, std::string& error) {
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

}  // namespace pmrctl
