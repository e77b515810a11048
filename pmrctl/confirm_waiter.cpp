/*
 * Leaves a process behind that watches one change set after the command that recorded it has
 * ended. The command's side checks that its last set is still pending and starts this same program
 * again with a hidden subcommand; that process then runs the waiting loop. The two share no
 * memory: the set's id travels as an argument, and its state and deadline are read from the change
 * history.
 */
#include "pmrctl/confirm_waiter.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "model/change_text.h"
#include "model/pending_confirmation.h"
#include "platform/registry/history.h"
#include "pmrctl/write_lock.h"

namespace pmrctl {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(250);
// Short, so that a waiter kept from the lock soon looks again whether the set is still pending.
constexpr double kLockWait = 1;

// Starts `pmrctl wait-for-confirmation ID` in a session of its own, its
// standard streams on /dev/null; the waiter's pid, or 0.
pid_t SpawnWaiter(int64_t id) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
    // Two forks: the middle process exits at once and is reaped below, so the waiter is no child
    // of the command and leaves it no zombie.
    const pid_t middle = fork();
    if (middle < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return 0;
    }
    if (middle == 0) {
        // Done before the second fork, so the waiter is out of the terminal's session without
        // leading the new one.
        setsid();
        const pid_t waiter = fork();
        if (waiter == 0) {
            const int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
            const std::string operand = std::to_string(id);
            const char* argv[] = {"pmrctl", "wait-for-confirmation", operand.c_str(), nullptr};
            execv("/proc/self/exe", const_cast<char* const*>(argv));
            // _exit and not exit: stream buffers copied by the fork must not be flushed here.
            _exit(127);
        }
        const ssize_t written = write(pipeFds[1], &waiter, sizeof waiter);
        _exit(written == sizeof waiter && waiter > 0 ? 0 : 1);
    }
    // Without this close, the read below would never see the end of the pipe if the middle process
    // died before writing.
    close(pipeFds[1]);
    pid_t waiter = 0;
    if (read(pipeFds[0], &waiter, sizeof waiter) != sizeof waiter) waiter = 0;
    close(pipeFds[0]);
    waitpid(middle, nullptr, 0);
    return waiter;
}

// A set that cannot be read counts as no longer pending, which ends the waiter.
bool StillPending(int64_t id) {
    reg::ChangeSet set;
    return reg::ReadChangeSet(id, set) == reg::kSuccess && set.state == reg::SetState::kPending;
}

// Sleeps until the set's time, leaving early once it is confirmed; then
// rolls it back under the lock, waiting for the lock as long as it takes.
int WaitForConfirmation(int64_t id) {
    while (StillPending(id)) {
        reg::ChangeSet set;
        reg::ReadChangeSet(id, set);
        // With confirmBy at 100 the loop sleeps on at 99 and goes for the lock at 100.
        if (set.confirmBy > std::time(nullptr)) {
            std::this_thread::sleep_for(kPoll);
            continue;
        }
        // A lock not had in time leads back to the loop's test, so a confirmation made meanwhile
        // still ends the wait.
        if (TakeWriteLock(kLockWait, WhilePending::kProceed)) return 0;
    }
    return 0;
}

}  // namespace

void StartConfirmationWaiter() {
    if (ConfirmWithinSeconds() <= 0) return;
    const int64_t id = reg::LastRecordedSet();
    if (id == 0) return;
    std::vector<reg::ChangeSet> pending;
    reg::PendingChangeSets(pending);
    // The last recorded set may be settled already; a waiter is started only if it is among the
    // pending ones.
    bool ours = false;
    for (const reg::ChangeSet& set : pending) ours = ours || set.id == id;
    if (!ours) return;
    // What the command printed comes first.
    std::cout.flush();
    std::fflush(stdout);
    const pid_t waiter = SpawnWaiter(id);
    if (waiter > 0) reg::SetWaiter(id, waiter);
    const std::string text = "change set " + std::to_string(id) +
                             " waits for confirmation: run pmrctl confirm by " +
                             TimeText(PendingDeadline()) + ", or it is rolled back" +
                             (waiter > 0 ? " (waiter pid " + std::to_string(waiter) + ")"
                                         : " by the next pmrctl or window start");
    std::fprintf(stderr, "pmrctl: %s\n", text.c_str());
}

void AddWaiterCommand(CLI::App& app, int& exitCode) {
    auto id = std::make_shared<int64_t>(0);
    auto* command = app.add_subcommand("wait-for-confirmation", "");
    command->group("");  // not listed
    command->add_option("ID", *id)->required();
    command->callback([id, &exitCode] { exitCode = WaitForConfirmation(*id); });
}

}  // namespace pmrctl
