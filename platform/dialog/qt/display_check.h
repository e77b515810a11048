// Whether the program can open windows, asked before Qt is started (Qt ends
// the process when it finds no display).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dlg::qt {

using EnvLookup = std::function<const char*(const char*)>;

// QT_QPA_PLATFORM names a platform that needs no display (offscreen ...), or
// an X display can be reached (DISPLAY), or WAYLAND_DISPLAY is set.
bool HasDisplay(const EnvLookup& env);

// The one line said when there is none.
std::string NoDisplayMessage(std::string_view program);

// For main, before anything else: false, after printing the line on stderr,
// when there is no display.
bool CheckDisplay(std::string_view program);

}  // namespace dlg::qt
