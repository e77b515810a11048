// pmrctl's numeric arguments and ParameterEdit: every number is read one way
// (decimal or 0x hexadecimal, nothing else), a command line that parses holds
// exactly that number, and an edit that is taken and checked stores the same
// values when it is made again.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "model/number_text.h"
#include "model/parameter_catalogue.h"
#include "model/parameter_edit.h"
#include "pmrctl/number_arguments.h"

namespace {

// Aborting makes the fuzzer keep the input as a crash, with the broken property named on stderr.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_arguments: %s\n", what);
    std::abort();
}

std::vector<std::string> Tokens(std::string_view text) {
    std::vector<std::string> tokens;
    size_t start = 0;
    // With `<=`, empty text still gives one empty token and a trailing NUL gives a last empty one.
    // Text beyond the sixteenth token is dropped.
    while (start <= text.size() && tokens.size() < 16) {
        const size_t end = text.find('\0', start);
        tokens.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return tokens;
}

void Numbers(const std::string& token) {
    if (const auto value = ParseNumberText(token)) {
        // Writing the value in decimal and parsing it again must give the same number, whichever
        // form the token had.
        Check(ParseNumberText(std::to_string(*value)) == value, "decimal form reads back");
        const bool hex = token.size() > 2 && token[0] == '0' && (token[1] | 0x20) == 'x';
        // The prefix counts only with something after it, so a bare "0x" that parsed would fail
        // the digit test below.
        Check(hex || token.find_first_not_of("0123456789") == std::string::npos,
              "a number is decimal digits or 0x hexadecimal");
    }
    if (const auto seconds = ParseSecondsText(token))
        Check(std::isfinite(*seconds) && *seconds >= 0, "seconds are finite, never negative");
}

// A command as pmrctl builds one: an integer positional, --wait seconds.
void CommandLine(const std::vector<std::string>& tokens) {
    CLI::App app{"fuzz"};
    int scsiId = -1;
    double wait = 0;
    app.add_option("SCSI_ID", scsiId)->required()->transform(pmrctl::IntegerArgument());
    app.add_option("--wait", wait)
        ->transform(pmrctl::SecondsArgument())
        ->check(CLI::Range(0.0, 86400.0));
    std::vector<const char*> argv{"pmrctl"};
    // argv borrows each token's storage, so the tokens must stay unchanged until the parse is
    // over.
    for (const std::string& token : tokens) argv.push_back(token.c_str());
    try {
        app.parse(int(argv.size()), const_cast<char**>(argv.data()));
    } catch (const CLI::Error&) {
        // Being refused is a normal outcome for fuzzed arguments; CLI11 also throws to report a
        // help request. Only a command line that parses goes on to the checks.
        return;
    }
    Check(std::isfinite(wait) && wait >= 0 && wait <= 86400, "a wait that parses is in range");
    bool found = false;
    // Any of the tokens may have become the positional, so one match is enough. The cast
    // sign-extends a negative ID, so -1 would match only 2^64 - 1, not a small number.
    for (const std::string& token : tokens) {
        const auto value = ParseNumberText(token);
        found = found || (value && *value == uint64_t(scsiId));
    }
    Check(found, "a SCSI ID that parses is a number given");
}

void Edit(const std::vector<std::string>& tokens) {
    const ParameterSet defaults;
    ParameterEdit first(defaults);
    for (const std::string& token : tokens) {
        const size_t equals = token.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view setting(token);
        // The split is at the first '=', so "a=b=c" sets a to "b=c". A non-empty result means the
        // setting was refused, which ends the test for this input.
        if (!first.Set(setting.substr(0, equals), setting.substr(equals + 1)).empty()) return;
    }
    if (!first.Check().empty()) return;
    // The values changed, given again as decimal numbers, are taken the same.
    ParameterEdit second(defaults);
    for (const ParameterInfo& info : ParameterCatalogue()) {
        // Parameters still at their default are skipped, since the second edit starts from the
        // same defaults.
        if (SameParameter(info, first.Values(), defaults)) continue;
        const std::string value = std::to_string(EncodeParameter(info, first.Values()));
        Check(second.Set(info.name, value).empty(), "a stored value is taken again");
    }
    Check(second.Check().empty(), "stored values check again");
    // The whole catalogue is compared, not just the values set again, so a setting that disturbed
    // another parameter would show here.
    for (const ParameterInfo& info : ParameterCatalogue())
        Check(SameParameter(info, first.Values(), second.Values()), "the same values twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> tokens = Tokens(AsText(data, size));
    // The same tokens serve three tests: each one alone as a number, then all as one command line,
    // then those with '=' as parameter settings.
    for (const std::string& token : tokens) Numbers(token);
    CommandLine(tokens);
    Edit(tokens);
    return 0;
}
