#include "tools/pmrctl/write_lock.h"

#include <string>

#include "platform/registry/registry.h"
#include "tools/pmrctl/adapter_lookup.h"

namespace {

// The lock file lies beside the hive, named as the window names it.
std::string LockDir() {
    const std::string& hive = reg::HivePath();
    const size_t slash = hive.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hive.substr(0, slash);
}

}  // namespace

bool WriteLock::Take(std::chrono::duration<double> wait) {
    m_Lock = std::make_unique<SingleInstance>(LockDir(), "pmrcfgAccess");
    const auto result =
        m_Lock->Acquire(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    if (result == SingleInstance::Result::kHeldElsewhere) {
        FailWith(
            "the configuration is in use by the window or another pmrctl (--wait SECONDS waits for "
            "it)");
        return false;
    }
    return true;  // a lock that cannot be made at all refuses nothing
}
