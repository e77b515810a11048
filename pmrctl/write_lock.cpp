/*
 * Runs writes under the lock shared by the window and pmrctl, and settles changes awaiting
 * confirmation first. WithWriteLock relies on TakeWriteLock, which repeats three steps until it
 * may proceed or time runs out: acquire the lock, roll back an overdue change, look for a pending
 * one. The returned object holds the lock, so its lifetime bounds the locked stretch.
 */
#include "pmrctl/write_lock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "model/instance_lock.h"
#include "model/pending_confirmation.h"
#include "platform/registry/history.h"
#include "pmrctl/json_output.h"
#include "pmrctl/number_arguments.h"

namespace pmrctl {

namespace {

// A day is as long as anyone waits; beyond it the wait would overflow.
constexpr double kLongestWait = 86400;

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// One value shared by every command that has the option. It stays 0 when the option is absent,
// since accepted values start at 1.
double& ConfirmWithin() {
    static double seconds = 0;
    return seconds;
}

void Refuse(const std::string& message) {
    std::fprintf(stderr, "pmrctl: %s\n", message.c_str());
    PrintFailureJson(message);
}

// Both callers hold the lock when they call this.
void SayOverdue() {
    if (const auto done = RollBackOverdue(std::time(nullptr)))
        std::fprintf(stderr, "pmrctl: %s\n", done->c_str());
}

// Waits up to `seconds`; a refusal names the wait the caller asked for.
std::unique_ptr<instance::SingleInstance> AcquireLock(double seconds, double asked);

}  // namespace

void AddWaitOption(CLI::App& command, double& seconds) {
    command
        .add_option("--wait", seconds,
                    "Wait up to SECONDS while the window or another pmrctl holds the lock, "
                    "or a change waits for confirmation")
        ->type_name("SECONDS")
        ->transform(SecondsArgument())
        ->check(CLI::Range(0.0, kLongestWait));
    command
        .add_option("--confirm-within", ConfirmWithin(),
                    "Roll the change back by itself unless pmrctl confirm runs within SECONDS")
        ->type_name("SECONDS")
        ->transform(SecondsArgument())
        ->check(CLI::Range(1.0, kLongestWait));
}

double ConfirmWithinSeconds() {
    return ConfirmWithin();
}

std::unique_ptr<instance::SingleInstance> TakeWriteLock(double seconds, WhilePending pending) {
    // The end is fixed once, so all rounds of the loop share one budget; 2.5 seconds become 2500
    // ms. The steady clock ignores changes to the system time.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::llround(seconds * 1000));
    while (true) {
        const auto left = std::chrono::duration<double>(end - std::chrono::steady_clock::now());
        // The time left can be negative after a sleep, hence the clamp to 0. The original figure
        // is passed along for the message.
        auto lock = AcquireLock(std::max(0.0, left.count()), seconds);
        if (!lock) return nullptr;
        // Comes before the pending check, so that a change past its deadline is rolled back and
        // does not block this write.
        SayOverdue();
        const std::string waiting = PendingRefusal();
        if (waiting.empty() || pending == WhilePending::kProceed) {
            if (ConfirmWithin() > 0 && reg::CurrentAuthor()) {
                reg::Author author = *reg::CurrentAuthor();
                // Counted from when the lock is held, so waiting does not eat into it. Rounding up
                // means 1.2 seconds allow 2, not less than asked.
                author.confirmBy = std::time(nullptr) + std::llround(std::ceil(ConfirmWithin()));
                reg::RecordChangesAs(author);
            }
            return lock;
        }
        // Tested after a full attempt, so a wait of 0 still tries once.
        if (std::chrono::steady_clock::now() >= end) {
            Refuse(waiting);
            return nullptr;
        }
        // The lock goes back meanwhile: confirming or rolling back needs it.
        lock.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void RollBackOverdueChange() {
    const int64_t deadline = PendingDeadline();
    // A deadline of 0 means nothing is pending. This look needs no lock; one is taken only when a
    // change is due.
    if (deadline == 0 || deadline > std::time(nullptr)) return;
    auto lock = std::make_unique<instance::SingleInstance>(InstanceLockDir(), kInstanceLockName);
    // Does not wait: if the lock is not to be had at once, the rollback is silently left for
    // another time.
    if (lock->Acquire(std::chrono::milliseconds(0)) != instance::SingleInstance::Result::kAcquired)
        return;
    SayOverdue();
}

namespace {

std::unique_ptr<instance::SingleInstance> AcquireLock(double seconds, double asked) {
    auto lock = std::make_unique<instance::SingleInstance>(InstanceLockDir(), kInstanceLockName);
    const auto wait = std::chrono::milliseconds(std::llround(seconds * 1000));
    switch (lock->Acquire(wait)) {
        case instance::SingleInstance::Result::kAcquired:
            return lock;
        case instance::SingleInstance::Result::kHeldElsewhere: {
            // With a wait of 5 this reads ", still held after 5 s"; without one it suggests the
            // option.
            const std::string advice = asked > 0 ? ", still held after " + SecondsText(asked) + " s"
                                                 : "; try again or use --wait SECONDS";
            Refuse("the configuration is in use by the window or another pmrctl (lock " +
                   lock->Path() + ")" + advice);
            return nullptr;
        }
        case instance::SingleInstance::Result::kUnavailable:
            break;
    }
    const std::string message = "cannot take the lock " + lock->Path() + ", so nothing is written";
    std::fprintf(stderr, "pmrctl: %s\n", message.c_str());
    PrintFailureJson(message);
    return nullptr;
}

}  // namespace

// The callback runs only with the lock held, and the lock is released after it returns, whatever
// its result.
int WithWriteLock(double seconds, const std::function<int()>& write) {
    const auto lock = TakeWriteLock(seconds);
    if (!lock) return 1;
    return write();
}

}  // namespace pmrctl
