// Whether the OEMCode profile offers a change: pmrctl's commands and config
// apply refuse what the window under the same profile hides or disables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/parameter_catalogue.h"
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

// The same for each kind of change pmrctl and config apply make: a
// parameter's value, the static poll list, a target's LUN map entries, and
// the switch of a target's LUN mapping.
std::string ParameterRefusal(uint32_t oemCode, const ParameterInfo& info);
std::string PollListRefusal(uint32_t oemCode);
std::string LunMapRefusal(uint32_t oemCode);
std::string LunMappingSwitchRefusal(uint32_t oemCode);
