// The program's single-instance lock: one per hive, in the hive's folder.
// The window holds it while it runs; pmrctl's write commands take it too.
#pragma once

#include <string>

inline constexpr const char* kInstanceLockName = "pmrcfgAccess";

// Where the single-instance lock lives: beside the hive.
std::string InstanceLockDir();
