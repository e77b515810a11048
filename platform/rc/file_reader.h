// How the resource compiler reads the files a script names.
#pragma once

#include <functional>
#include <string>

namespace dlg::rc {

// Reads a file that the script names (an #include or an icon) into `bytes`;
// false when there is no such file.
using FileReader = std::function<bool(const std::string& name, std::string& bytes)>;

}  // namespace dlg::rc
