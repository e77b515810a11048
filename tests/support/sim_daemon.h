// pmrport-sim started by a test as a child process, on a directory of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

class SimDaemon {
  public:
    SimDaemon() = default;
    ~SimDaemon();  // kills the daemon when it still runs
    SimDaemon(const SimDaemon&) = delete;
    SimDaemon& operator=(const SimDaemon&) = delete;

    // Runs `exe --fabric FABRIC --dir DIR OPTIONS...`; true once it says it serves.
    bool Start(const std::string& exe, const std::string& fabricPath, const std::string& directory,
               const std::vector<std::string>& options = {});
    // Sends a signal and waits for the exit; the exit code, or -1.
    int Stop(int signal);
    pid_t Pid() const { return m_Pid; }
    // What it printed on stderr, up to a line holding `until` (or its end).
    std::string Errors(std::string_view until = "");

  private:
    pid_t m_Pid = -1;
    int m_Out = -1;
    int m_Err = -1;
};
