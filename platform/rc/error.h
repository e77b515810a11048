// Where a resource script is malformed.
#pragma once

#include <string>

namespace dlg::rc {

// "file:line: what".
struct Error {
    std::string file;
    int line = 0;
    std::string what;

    std::string Message() const { return file + ":" + std::to_string(line) + ": " + what; }
};

}  // namespace dlg::rc
