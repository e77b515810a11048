// Which main-window control edits which adapter value, and the edit-text
// conversion the window uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/parameters.h"

enum class BindingKind {
    kCheck,      // checked = 1
    kLinkCheck,  // "Point to Point": checked = 2
    kNumber,     // edit: signed decimal
};

struct ValueBinding {
    int id;
    BindingKind kind;
    uint32_t Parameters::*field;
};

std::span<const ValueBinding> ValueBindings();

// The edit's text as the window reads it back: at most the first 19
// characters; leading white space, one optional sign, then decimal digits up
// to the first other character; no digits give 0. Out-of-range numbers are
// held at the 32-bit limits.
int32_t EditTextToNumber(std::string_view text);
std::string NumberToEditText(uint32_t value);
