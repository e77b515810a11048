/*
 * Prepares the folder that holds the daemon's Unix sockets and opens the listening sockets in it.
 * PrepareDirectory makes the folder if needed, checks its owner and mode, then checks the folders
 * above it, both along the path as given and along the path with links resolved. Listen works by
 * path name, so the socket it binds stays in place only while no other user can change those
 * folders, which is what PrepareDirectory establishes first. Both return failure with the reason
 * in `error`.
 */
#include "sim/daemon_directory.h"

#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sim {
namespace {

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

std::string Mode(const struct stat& st) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return mode;
}

// Creates the directory (and missing parents) for the owner alone.
bool MakeDirectory(const std::string& path, std::string& error) {
    struct stat st {};
    // stat follows links, so a link to a directory counts as the directory. A failure of any kind
    // falls through to mkdir, which then gives the reason.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = path + ": not a directory";
        return false;
    }
    // Parents come first: with only /run present, /run/a/b makes /run/a and then /run/a/b. The
    // recursion ends at a folder that exists, at the root, or at a relative name without a slash.
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectory(path.substr(0, slash), error))
        return false;
    // Another process may make the folder between the stat and this call, so EEXIST is no failure;
    // PrepareDirectory looks at the result again.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = SystemError(path, errno);
        return false;
    }
    return true;
}

// The folders above `path` (absolute), from the root down.
std::vector<std::string> Ancestors(const std::string& path) {
    std::vector<std::string> folders{"/"};
    // /a//b/c gives /, /a and /a//b: a slash right after another adds nothing. The last component
    // is left out unless a slash follows it.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        if (slash > 1 && path[slash - 1] != '/') folders.push_back(path.substr(0, slash));
    return folders;
}

// A folder above the directory: another user must not be able to replace
// what it holds. It belongs to root or this user; others may write in it
// only when it is sticky (they cannot then replace an entry not theirs).
bool SafeAncestor(const std::string& folder, const std::string& directory, std::string& error) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        error = SystemError(folder, errno);
        return false;
    }
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        error = folder + ": owned by user " + std::to_string(st.st_uid) + ", who could replace " +
                directory +
                "; give a directory whose folders are "
                "this user's or root's";
        return false;
    }
    // Mode 0777 is refused here, while 1777, as /tmp usually has, passes through its sticky bit.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
        error = folder + ": others can write in it (mode " + Mode(st) + ") and could replace " +
                directory + "; give a directory whose folders only their owner can write";
        return false;
    }
    return true;
}

}  // namespace

// The directory itself meets a stricter rule than its ancestors: it must belong to the effective
// user, and a sticky bit does not excuse write access for others. Read access is not refused, so
// an existing 0755 directory passes.
bool PrepareDirectory(const std::string& path, std::string& error) {
    if (!MakeDirectory(path, error)) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = SystemError(path, errno);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = path + ": owned by user " + std::to_string(st.st_uid) +
                ", not by this user; give a directory of this user's own";
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        error = path + ": others can write in it (mode " + Mode(st) +
                "); give a directory only this user can write";
        return false;
    }
    // Every folder above it, as written and as resolved (through links).
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        error = SystemError(path, errno);
        return false;
    }
    std::string written = path;
    // Ancestors needs an absolute path: run/sim under /home/u becomes /home/u/run/sim, so /home,
    // /home/u and /home/u/run are checked too.
    if (written[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) {
            error = SystemError("getcwd", errno);
            return false;
        }
        written = std::string(cwd) + "/" + written;
    }
    for (const std::string& absolute : {written, std::string(resolved)})
        for (const std::string& folder : Ancestors(absolute))
            if (!SafeAncestor(folder, path, error)) return false;
    return true;
}

int Listen(const std::string& path, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating zero, which the memcpy below copies along.
    if (path.size() >= sizeof address.sun_path) {
        error = path + ": socket path too long";
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path is refused as not a socket,
    // whatever it points to.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + ": exists and is not a socket";
            return -1;
        }
        // A socket left behind by a daemon that died goes; a live one stays.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A connect succeeds only while some process listens on the socket; the file alone does
        // not answer.
        bool live = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address),
                                            sizeof address) == 0;
        if (probe >= 0) ::close(probe);
        if (live) {
            error = path + ": another daemon is serving this socket";
            return -1;
        }
        ::unlink(path.c_str());
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = SystemError("socket", errno);
        return -1;
    }
    // With this mask the socket file is created with mode 0600 at most, so there is no moment with
    // wider access before the chmod. The mask belongs to the whole process and is put back right
    // after bind.
    mode_t old = ::umask(0177);
    int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved at once because later calls may change errno. When bind fails, the chain below stops
    // before chmod and listen, and this value is reported.
    int bindError = errno;
    ::umask(old);
    // listen comes last: clients can connect only once the mode is set.
    if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        error = SystemError(path, rc != 0 ? bindError : errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace sim
