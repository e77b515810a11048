// The program's own boxes: titled "Pelmar Configuration Utility", a warning
// icon and an OK button, always on top, without an owner window.
#pragma once

#include <string_view>

inline constexpr const char* kAppTitle = "Pelmar Configuration Utility";
inline constexpr const char* kAlreadyRunning = "Application already running";
inline constexpr const char* kDriverNotPresent = "Driver is not present";
inline constexpr const char* kDoneWithDebugMessages = "Done with Debug Messages?";

void ShowWarning(std::string_view text);
