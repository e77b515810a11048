// While a change made with --confirm-within waits for confirmation, the
// window changes nothing: a box says why.
#pragma once

#include "platform/dialog/dialog.h"

// True, after the box, when a change waits.
bool RefusedWhilePending(dlg::Dialog& owner);
