// Reader of resource scripts (.rc) in the syntax of the resource compiler:
// DIALOG/DIALOGEX templates with their control statements, STRINGTABLE and
// ICON resources, with #include and #define for the symbol header.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/dialog/dialog_template.h"

namespace dlg {

// Where a script is malformed: "file:line: what".
struct RcError {
    std::string file;
    int line = 0;
    std::string what;

    std::string Message() const { return file + ":" + std::to_string(line) + ": " + what; }
};

// Reads a file that the script names (an #include or an icon) into `bytes`;
// false when there is no such file.
using RcFileReader = std::function<bool(const std::string& name, std::string& bytes)>;

// A #define of the script or of a header it includes.
struct RcSymbol {
    int64_t value = 0;
    std::string file;
    int line = 0;
    bool used = false;  // referred to by the script after its definition
};

struct RcScript {
    ResourceSet resources;
    std::map<std::string, RcSymbol> symbols;
};

// Parses `text` (named `fileName` in messages). Returns false and fills
// `error` at the first fault; `out` is then incomplete.
bool ParseResourceScript(std::string_view text, const std::string& fileName,
                         const RcFileReader& readFile, RcScript& out, RcError& error);

}  // namespace dlg
