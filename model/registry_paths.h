// Where the driver's configuration lives below HKEY_LOCAL_MACHINE.
#pragma once

#include <cstdio>
#include <string>

inline constexpr const char* kServiceKeyPath = "System\\CurrentControlSet\\Services\\pmrport";
inline constexpr const char* kScsiMapKey = "ScsiMap";
inline constexpr const char* kPollListValue = "DidPollList";

// "Bus%dSlot%d"
inline std::string AdapterKeyName(int bus, int slot) {
    // Room to spare: two 32-bit numbers of up to 11 characters each, the 7 letters and the
    // terminator need 30 bytes, so snprintf does not cut the name.
    char name[40];
    std::snprintf(name, sizeof name, "Bus%dSlot%d", bus, slot);
    return name;
}

inline std::string AdapterKeyPath(int bus, int slot) {
    return std::string(kServiceKeyPath) + "\\" + AdapterKeyName(bus, slot);
}
