// Where the window shows each parameter: the dialog, the label a user reads
// at its control and the unit written after it, all read from the dialog
// templates, so that they say what the window says.
#pragma once

#include <string>
#include <vector>

#include "model/parameter_catalogue.h"

struct ParameterControl {
    std::string dialog;  // the dialog's caption
    std::string label;
    std::string unit;  // empty when the dialog writes none
};

// The controls that edit `info`'s value, in the order the window binds them;
// empty when no dialog shows it.
std::vector<ParameterControl> ParameterControls(const ParameterInfo& info);
