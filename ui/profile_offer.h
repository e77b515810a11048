// Whether the OEMCode profile offers a change: pmrctl refuses what the window
// under the same profile hides or disables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/parameters.h"

inline constexpr int kStaticPollGroup = 5;
inline constexpr int kLunMapGroup = 21;  // "LUN Map": the LUN map of a target

// The profile group of the window control that edits a parameter; -1 when
// no profiled control does.
int ParameterGroup(uint32_t Parameters::*field);

// Why the profile of `oemCode` refuses a change made with the controls of
// `group` (an unknown code takes the first row, as the window does); empty
// when the profile shows and enables them or `group` is -1.
std::string ProfileRefusal(uint32_t oemCode, int group, std::string_view what);
