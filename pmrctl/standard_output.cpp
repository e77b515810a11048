/*
 * Turns lost standard output into a failing exit code. FinishOutput closes stdout, so nothing may
 * be printed there afterwards.
 */
#include "pmrctl/standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace pmrctl {

void KeepRunningWhenTheReaderGoes() {
    std::signal(SIGPIPE, SIG_IGN);
}

int FinishOutput(int exitCode) {
    // Cleared so that an older error is not reported as the reason; if it stays 0, the message
    // says "write error".
    errno = 0;
    std::cout.flush();
    bool failed = !std::cout.good();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed = true;
    int error = errno;
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    // A command that failed has said why already.
    if (!failed || exitCode != 0) return exitCode;
    std::fprintf(stderr, "pmrctl: cannot write the output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    return 1;
}

}  // namespace pmrctl
