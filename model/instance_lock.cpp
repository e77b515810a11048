/*
 * Cuts the hive path at its last slash: /a/hive gives /a, /hive gives /.
 */
#include "model/instance_lock.h"

#include "platform/registry/registry.h"

std::string InstanceLockDir() {
    const std::string& hive = reg::HivePath();
    const size_t slash = hive.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hive.substr(0, slash);
}
