// Reader of resource scripts (.rc) in the syntax of the resource compiler:
// DIALOG/DIALOGEX templates with their control statements, STRINGTABLE and
// ICON resources, with #include and #define for the symbol header.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/dialog/dialog_template.h"
#include "platform/rc/error.h"
#include "platform/rc/file_reader.h"

namespace dlg::rc {

// A #define of the script or of a header it includes.
struct Symbol {
    int64_t value = 0;
    std::string file;
    int line = 0;
    bool used = false;  // referred to by the script after its definition
};

struct ParsedScript {
    ResourceSet resources;
    std::map<std::string, Symbol> symbols;
};

// Parses `text` (named `fileName` in messages). Returns false and fills
// `error` at the first fault; `out` is then incomplete.
bool ParseScript(std::string_view text, const std::string& fileName, const FileReader& readFile,
                 ParsedScript& out, Error& error);

}  // namespace dlg::rc
