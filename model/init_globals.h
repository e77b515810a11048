// Start-up check of the driver's service key and the service-level defaults.
#pragma once

#include "model/parameters.h"

// Returns 0 when the service key opens with full access and its "Start" is a
// REG_DWORD 0 (boot) or 1 (system); `set` then holds every service-level value
// or built-in default. Returns 1 otherwise.
int InitGlobals(ParameterSet& set);
