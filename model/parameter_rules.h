// The values a parameter may take, as the window's controls and dialogs let
// a person set them: the one check every writer of the command line shares.
#pragma once

#include <cstdint>
#include <string>

#include "model/parameter_catalogue.h"

// The stored form of a parameter: flags 0 or 1, "InitLinkFlags" 0 or 2,
// "MapLuns" 0 (off), 1 (on, automatic) or 2 (on); "Network" with an MTU of
// 1514-50000 and bits 16-28 clear; "InterruptCoalesce" with a latency of 0-31
// (bits 8-14), 0-255 I/Os (bits 0-7) and the higher bits clear;
// "IosPerInterrupt" 0-100000; the other numbers any 32-bit value. Returns "" for an allowed value,
// else why it is not, e.g. "the MTU (bits 0-15) is 1000, not 1514 to 50000".
std::string CheckParameterValue(const ParameterInfo& info, uint32_t value);

// A catalogue parameter by its value name in any case ("edtov"), or null.
const ParameterInfo* FindParameterNamed(std::string_view name);
