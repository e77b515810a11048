/*
 * Guards configuration writes with the single-instance lock. The seconds parsed by the --wait
 * option go through WithWriteLock to TakeWriteLock, which either hands back the held lock or
 * reports the failure on stderr and as JSON. The write callback runs only in the first case.
 */
#include "tools/pmrctl/write_lock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "model/instance_lock.h"
#include "tools/pmrctl/json_output.h"
#include "tools/pmrctl/number_arguments.h"

namespace {

// A day is as long as anyone waits; beyond it the wait would overflow.
constexpr double kLongestWait = 86400;

// %g drops trailing zeros, so 2.0 reads "2" and 0.5 reads "0.5"; its six significant digits still
// print the longest wait as 86400.
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

void AddWaitOption(CLI::App& command, double& seconds) {
    command
        .add_option("--wait", seconds,
                    "Wait up to SECONDS while the window or another pmrctl holds the lock")
        ->type_name("SECONDS")
        ->transform(SecondsArgument())
        ->check(CLI::Range(0.0, kLongestWait));
}

std::unique_ptr<SingleInstance> TakeWriteLock(double seconds) {
    auto lock = std::make_unique<SingleInstance>(InstanceLockDir(), kInstanceLockName);
    // Rounded, not truncated: 1.005 * 1000 falls just below 1005 in binary and would lose a
    // millisecond. Anything under half a millisecond becomes 0.
    const auto wait = std::chrono::milliseconds(std::llround(seconds * 1000));
    switch (lock->Acquire(wait)) {
        case SingleInstance::Result::kAcquired:
            return lock;
        case SingleInstance::Result::kHeldElsewhere: {
            const std::string advice = seconds > 0
                                           ? ", still held after " + SecondsText(seconds) + " s"
                                           : "; try again or use --wait SECONDS";
            const std::string message =
                "the configuration is in use by the window or another pmrctl (lock " +
                lock->Path() + ")" + advice;
            std::fprintf(stderr, "pmrctl: %s\n", message.c_str());
            PrintFailureJson(message);
            return nullptr;
        }
        case SingleInstance::Result::kUnavailable:
            break;
    }
    const std::string message = "cannot take the lock " + lock->Path() + ", so nothing is written";
    std::fprintf(stderr, "pmrctl: %s\n", message.c_str());
    PrintFailureJson(message);
    return nullptr;
}

int WithWriteLock(double seconds, const std::function<int()>& write) {
    // The local keeps the lock object alive until write() has returned; a temporary would be gone
    // before the write began.
    const auto lock = TakeWriteLock(seconds);
    if (!lock) return 1;
    return write();
}
