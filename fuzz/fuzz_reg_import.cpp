// .reg import: a failed import changes nothing; an import that succeeds
// exports, imports and exports again to the same text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"

namespace {

std::string Export() {
    std::string text;
    if (!reg::ExportRegText("", text).ok()) return "(cannot export)";
    return text;
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_reg_import: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/pmr-fuzz-reg-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    reg::UseHive(std::string(dir) + "/registry.db");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string before = Export();
    const reg::RegFileResult result = reg::ImportRegText(AsText(data, size));
    const std::string after = Export();
    if (!result.ok()) {
        Check(after == before, "a failed import changed the hive");
        return 0;
    }
    std::string text;
    if (!reg::ExportRegText("", text).ok()) return 0;  // names that .reg text cannot hold
    Check(reg::ImportRegText(text).ok(), "an export does not import");
    Check(Export() == text, "export, import, export is not stable");
    return 0;
}
