// Dialog templates for tests, written as small resource scripts and read by
// the program's own parser; a script that does not parse fails the test.
//   DialogFromRc(R"(1 DIALOGEX 0, 0, 100, 50 ... BEGIN ... END)")
// Link pmr_rc to use it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/dialog/dialog_template.h"
#include "platform/rc/parser.h"

namespace test_support {

// The one dialog of `script` (numbers for ids; style names as in pmrcfg.rc).
inline dlg::DialogTemplate DialogFromRc(std::string_view script) {
    dlg::rc::ParsedScript parsed;
    dlg::rc::Error error;
    auto noFiles = [](const std::string&, std::string&) { return false; };
    if (!dlg::rc::ParseScript(script, "test.rc", noFiles, parsed, error)) {
        ADD_FAILURE() << error.Message();
        return {};
    }
    if (parsed.resources.dialogs.size() != 1) {
        ADD_FAILURE() << "test.rc: " << parsed.resources.dialogs.size() << " dialogs, not one";
        return {};
    }
    return parsed.resources.dialogs.begin()->second;
}

}  // namespace test_support
