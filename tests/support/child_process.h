// Runs part of a test in a child process, optionally as the unprivileged
// user "nobody" so that file modes apply even when the tests run as root.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// Starts `body` in a child process; its result is the child's exit code
// (100: it could not become "nobody").
inline pid_t Spawn(const std::function<int()>& body, bool unprivileged = false) {
    pid_t pid = fork();
    if (pid == 0) {
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        int code = body();
        std::fflush(stderr);
        _exit(code);
    }
    return pid;
}

// The child's exit code, -1 when it did not exit normally.
inline int Wait(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
