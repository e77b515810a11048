#include "platform/instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace instance {

SingleInstance::SingleInstance(std::string dir, std::string name)
    : m_Path(std::move(dir) + "/" + std::move(name) + ".lock") {}

SingleInstance::~SingleInstance() {
    Release();
    if (m_Fd >= 0) ::close(m_Fd);
}

// Whether the open lock file is still the one at the path: a file removed or
// replaced while it was waited on is no longer the lock anyone else takes.
bool SingleInstance::StillAtPath() const {
    struct stat locked {};
    struct stat named {};
    return ::fstat(m_Fd, &locked) == 0 && ::stat(m_Path.c_str(), &named) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

SingleInstance::Result SingleInstance::Acquire(std::chrono::milliseconds wait) {
    if (m_Held) return Result::kAcquired;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (m_Fd < 0) {
            m_Fd = ::open(m_Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            // Someone else's lock file that we may not write is still lockable.
            if (m_Fd < 0) m_Fd = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
            if (m_Fd < 0) return Result::kUnavailable;
        }
        if (::flock(m_Fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillAtPath()) {
                m_Held = true;
                return Result::kAcquired;
            }
            // Taken again on the file now at the path.
            ::close(m_Fd);
            m_Fd = -1;
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return Result::kUnavailable;
        if (std::chrono::steady_clock::now() >= deadline) return Result::kHeldElsewhere;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void SingleInstance::Release() {
    if (!m_Held) return;
    ::flock(m_Fd, LOCK_UN);
    m_Held = false;
}

}  // namespace instance
