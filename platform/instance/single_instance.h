// The system-wide single-instance lock: an advisory file lock (flock) named
// after the lock, beside the hive. The kernel releases it when its holder
// dies, so a crashed instance never leaves it held. The lock is had only on
// the file that is at the path when it is taken: one removed or replaced
// meanwhile is let go and the file at the path locked instead.
#pragma once

#include <chrono>
#include <string>

namespace instance {

class SingleInstance {
  public:
    // `name` becomes the file "<dir>/<name>.lock".
    SingleInstance(std::string dir, std::string name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Result {
        kAcquired,
        kHeldElsewhere,  // another holder kept it for the whole wait
        kUnavailable,    // the lock file cannot be opened at all
    };
    // Waits at most `wait` for the lock.
    Result Acquire(std::chrono::milliseconds wait);
    void Release();
    bool Held() const { return m_Held; }
    const std::string& Path() const { return m_Path; }

  private:
    bool StillAtPath() const;

    std::string m_Path;
    int m_Fd = -1;
    bool m_Held = false;
};

}  // namespace instance
