/*
 * Starts a child with posix_spawn, its stdout and stderr on two pipes whose read ends the object
 * keeps. Start takes the first output on stdout as the sign of readiness, Errors reads from the
 * stderr pipe, and Stop sends a signal and reaps the child. A positive m_Pid means a child that is
 * not yet reaped; Stop sets it back to -1, so the destructor does not signal it again.
 */
#include "tests/support/sim_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace {

// Everything a pipe gives within the time, up to a line holding `until` (or its end).
std::string ReadUntil(int fd, std::string_view until, int milliseconds = 10000) {
    std::string text;
    // The deadline is fixed once, so output that trickles in can't extend the wait. Text read past
    // the match is returned too and is gone from the pipe.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (until.empty() || text.find(until) == std::string::npos) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           end - std::chrono::steady_clock::now())
                           .count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

}  // namespace

SimDaemon::~SimDaemon() {
    if (m_Pid > 0) Stop(SIGKILL);
    for (int fd : {m_Out, m_Err})
        if (fd >= 0) ::close(fd);
}

bool SimDaemon::Start(const std::string& exe, const std::string& fabricPath,
                      const std::string& directory, const std::vector<std::string>& options) {
    int out[2], err[2];
    // Close-on-exec leaves the child only the copies on 1 and 2, as dup2 clears the flag there.
    if (::pipe2(out, O_CLOEXEC)) return false;
    if (::pipe2(err, O_CLOEXEC)) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> args{exe, "--fabric", fabricPath, "--dir", directory};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&m_Pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    m_Out = out[0];
    m_Err = err[0];
    if (rc != 0) {
        m_Pid = -1;
        return false;
    }
    // On false the child may still be running; the destructor kills it.
    return ReadUntil(m_Out, "\n").starts_with("pmrport-sim: serving");
}

int SimDaemon::Stop(int signal) {
    if (m_Pid <= 0) return -1;
    ::kill(m_Pid, signal);
    int status = 0;
    ::waitpid(m_Pid, &status, 0);
    m_Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string SimDaemon::Errors(std::string_view until) {
    return m_Err < 0 ? std::string() : ReadUntil(m_Err, until);
}
