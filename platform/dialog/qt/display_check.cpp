/*
 * Decides from the environment whether Qt will find a display, without starting Qt. HasDisplay
 * goes through the platforms named in QT_QPA_PLATFORM, or tries xcb and then wayland when none is
 * named, and stops at the first that is ready. For a local X server this includes a trial
 * connection to its socket, closed again at once.
 */
#include "platform/dialog/qt/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace dlg::qt {

namespace {

// An empty variable counts the same as an unset one.
bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}

bool ConnectUnix(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract socket name starts after a zero byte, which the cleared address already holds.
    size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The length must be exact, since trailing zeros would count as part of an abstract name: for
    // X0 it is 2 + 1 + 17 = 20.
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

// ":N", ":N.S" and "unix:N" are this machine's X server N, reached through
// its socket; "host:N" on another host is taken as it is.
bool XServerReachable(const std::string& display) {
    std::string rest;
    if (display.rfind("unix:", 0) == 0) {
        rest = display.substr(5);
    } else if (!display.empty() && display[0] == ':') {
        rest = display.substr(1);
    } else {
        return display.find(':') != std::string::npos;
    }
    // ":1.0" leaves "1.0" and then "1", so the socket name ends in X1.
    std::string number = rest.substr(0, rest.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    std::string path = "/tmp/.X11-unix/X" + number;
    return ConnectUnix(path, true) || ConnectUnix(path, false);
}

bool PlatformReady(const std::string& platform, const EnvLookup& env) {
    std::string name = platform.substr(0, platform.find(':'));  // "offscreen:arg"
    if (name == "xcb") return Set(env("DISPLAY")) && XServerReachable(env("DISPLAY"));
    // Matches by prefix, so "wayland-egl" counts too; the variable is only looked at, no
    // connection is tried.
    if (name.rfind("wayland", 0) == 0) return Set(env("WAYLAND_DISPLAY"));
    // offscreen, minimal, vnc, linuxfb, eglfs ...: no display server needed.
    return !name.empty();
}

}  // namespace

bool HasDisplay(const EnvLookup& env) {
    const char* chosen = env("QT_QPA_PLATFORM");
    if (!Set(chosen)) {
        return PlatformReady("xcb", env) || PlatformReady("wayland", env);
    }
    std::stringstream list(chosen);  // "wayland;xcb": the first that works
    for (std::string platform; std::getline(list, platform, ';');) {
        if (PlatformReady(platform, env)) return true;
    }
    return false;
}

std::string NoDisplayMessage(std::string_view program) {
    return std::string(program) +
           ": no display to open a window on; run it in a desktop session, or: xvfb-run make run";
}

bool CheckDisplay(std::string_view program) {
    if (HasDisplay([](const char* name) { return std::getenv(name); })) return true;
    std::cerr << NoDisplayMessage(program) << '\n';
    return false;
}

}  // namespace dlg::qt
