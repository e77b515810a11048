// The resource script parser on any text; included files are other texts.
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/rc/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dlg::rc::ParsedScript script;
    dlg::rc::Error error;
    dlg::rc::ParseScript(
        AsText(data, size), "fuzz.rc",
        [](const std::string& name, std::string& bytes) {
            if (name != "ids.h") return false;
            bytes = "#define IDC_ONE 1\n#define IDC_TWO (IDC_ONE + 1)\n";
            return true;
        },
        script, error);
    return 0;
}
