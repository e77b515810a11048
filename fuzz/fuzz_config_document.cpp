// The configuration document: read as pmrctl reads it (repeated member
// names refused), checked, and applied in --check mode on a temporary hive,
// which must be left as it was. A document the reader takes is the one the
// library's own parser makes of it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_input.h"
#include "model/adapter_table.h"
#include "model/init_globals.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "pmrctl/config/config_apply.h"
#include "pmrctl/config/config_document.h"
#include "pmrctl/config/document_text.h"

namespace {

// Each input is checked against this one hive. It is imported only at start-up, which is enough
// because a run that changed it would end the process.
constexpr const char* kHive = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000
"EDTOV"=dword:00000bb8

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000063
"DidPollList"=hex:ef,00,00,00,e8,00,00,00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2\ScsiMap]
"210000005E005301"=dword:00000005
"LunMapping210000005e005301"=hex:00,00,00,00,00,00,01,00,03,00,00,00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus3Slot1]
"EnableFailover"=dword:00000001
)";

// Aborting makes the fuzzer count a broken rule as a crash and keep the input that caused it.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_config_document: %s\n", what);
    std::abort();
}

// A failed export aborts instead of returning some text, so two failures can't compare as equal in
// the before and after check.
std::string Export() {
    std::string text;
    if (!reg::ExportRegText("", text).ok()) std::abort();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/pmr-fuzz-config-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    reg::UseHive(std::string(dir) + "/registry.db");
    if (!reg::ImportRegText(kHive).ok()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = AsText(data, size);
    nlohmann::json parsed;
    config::DocumentError error;
    const bool read = config::ParseDocumentText(text, parsed, error);
    // With exceptions turned off by the last argument, a syntax error comes back as a discarded
    // value.
    const nlohmann::json plain = nlohmann::json::parse(text, nullptr, false);
    // The check runs one way only: the reader may refuse text the library takes, such as a
    // repeated member name, but not the reverse.
    if (plain.is_discarded()) Check(!read, "text the library refuses is read");
    if (read) Check(parsed == plain, "the document differs from the library's reading");
    if (!read) return 0;

    config::ConfigDocument document;
    if (!config::ReadConfigDocument(parsed, document, error)) return 0;
    // Taken before the defaults and the adapter table are loaded, so a write made by loading would
    // show up too.
    const std::string before = Export();
    ParameterSet defaults;
    if (InitGlobals(defaults) != 0) std::abort();
    AdapterTable table = LoadAdapterTable(defaults);
    const config::ApplyResult result = config::ApplyConfig(document, table, defaults, true);
    // A document may be turned down, but then failure must be empty; text in it means a write was
    // tried and went wrong.
    Check(result.ok || result.failure.empty(), "--check failed to write");
    Check(Export() == before, "--check changed the hive");
    return 0;
}
