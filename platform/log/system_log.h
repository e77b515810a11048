// Lines for the host's system log. They go to syslog(3), or, when a socket
// is named (PMRPORT_LOG_SOCKET, or a test's scope), to that datagram socket
// in the same form "<priority>program[pid]: line".
#pragma once

#include <string>
#include <string_view>

namespace logging {

// Sends one line at notice priority under `program`'s name. Never fails the caller.
void SystemLog(std::string_view program, std::string_view line);

// "" sends to syslog(3); the default comes from PMRPORT_LOG_SOCKET.
void UseSystemLogSocket(std::string path);

// Uses a socket until the scope ends, then the destination used before.
class SystemLogScope {
  public:
    explicit SystemLogScope(std::string path);
    ~SystemLogScope();
    SystemLogScope(const SystemLogScope&) = delete;
    SystemLogScope& operator=(const SystemLogScope&) = delete;

  private:
    std::string m_Previous;
};

}  // namespace logging
