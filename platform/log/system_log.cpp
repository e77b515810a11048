/*
 * Sends log lines to syslog or, when a socket path is set, as datagrams to that Unix socket. The
 * path is one process-wide setting, read from the environment on first use unless
 * UseSystemLogSocket has set it before.
 */
#include "platform/log/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace logging {

namespace {

// No value means the environment has not been read yet; an empty string means syslog.
std::optional<std::string>& Destination() {
    static std::optional<std::string> path;
    return path;
}

const std::string& SocketPath() {
    std::optional<std::string>& path = Destination();
    if (!path) {
        const char* named = std::getenv("PMRPORT_LOG_SOCKET");
        path = named ? named : "";
    }
    return *path;
}

// One unbound datagram socket for every line this process sends.
void SendDatagram(const std::string& path, const std::string& message) {
    static const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

}  // namespace

void SystemLog(std::string_view program, std::string_view line) {
    const std::string& path = SocketPath();
    if (path.empty()) {
        // openlog keeps the pointer: the name lives as long as the process.
        static std::string ident;
        if (ident != program) {
            ident = program;
            openlog(ident.c_str(), LOG_PID, LOG_USER);
        }
        // The line is passed as an argument, so a percent sign in it stays plain text, and the
        // precision means it needs no terminating zero.
        syslog(LOG_NOTICE, "%.*s", static_cast<int>(line.size()), line.data());
        return;
    }
    // LOG_USER is 8 and LOG_NOTICE is 5, so the message opens with 13 in angle brackets.
    const std::string message = "<" + std::to_string(LOG_USER | LOG_NOTICE) + ">" +
                                std::string(program) + "[" + std::to_string(getpid()) +
                                "]: " + std::string(line);
    SendDatagram(path, message);
}

void UseSystemLogSocket(std::string path) {
    Destination() = std::move(path);
}

// Calling SocketPath() settles the setting first, so there is a definite path to put back.
SystemLogScope::SystemLogScope(std::string path) : m_Previous(SocketPath()) {
    UseSystemLogSocket(std::move(path));
}

SystemLogScope::~SystemLogScope() {
    UseSystemLogSocket(std::move(m_Previous));
}

}  // namespace logging
