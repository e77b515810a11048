/*
 * Lists the whole parameter catalogue or one entry of it, as an aligned table or as JSON.
 * ListParameters first collects pointers to the chosen entries and then hands each to
 * ParameterJson or PrintLine, so both formats show the same selection in the same order.
 */
#include "pmrctl/parameters_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/name_suggestions.h"
#include "model/parameter_catalogue.h"
#include "model/parameter_edit.h"
#include "pmrctl/command_support.h"
#include "ui/parameter_controls.h"

namespace pmrctl {

namespace {

using nlohmann::json;

// CLI11 fills this while parsing; a name left empty selects the whole catalogue.
struct Options {
    std::string name;
    bool json = false;
};

json RangeJson(const ParameterRange& range) {
    json value{{"minimum", range.low}, {"maximum", range.high}};
    // Added only when the two ends are the sole values allowed: low 0 and high 1 give [0, 1].
    // Other ranges have no "values" key.
    if (range.onlyTheTwo) value["values"] = {range.low, range.high};
    return value;
}

json ParameterJson(const ParameterInfo& info) {
    json controls = json::array();
    for (const ParameterControl& control : ParameterControls(info)) {
        // A control without a unit gets null, so the key is present either way.
        controls.push_back({{"dialog", control.dialog},
                            {"label", control.label},
                            {"unit", control.unit.empty() ? json(nullptr) : json(control.unit)}});
    }
    return {{"name", std::string(info.name)},
            {"default", info.defaultValue},
            {"range", RangeJson(RangeOf(info))},
            {"controls", controls}};
}

// NAME  DEFAULT  RANGE  then "dialog: label (unit), label; dialog: ...".
void PrintLine(const ParameterInfo& info) {
    std::string shown;
    std::string dialog;
    for (const ParameterControl& control : ParameterControls(info)) {
        // A heading is printed only when the dialog differs from the previous control's, so
        // controls of one dialog must be adjacent to share it. Labels x and y in dialog A, then z
        // in B, give "A: x, y; B: z".
        if (control.dialog != dialog) {
            shown += (shown.empty() ? "" : "; ") + control.dialog + ": ";
            dialog = control.dialog;
        } else {
            shown += ", ";
        }
        shown += control.label;
        if (!control.unit.empty()) shown += " (" + control.unit + ")";
    }
    std::printf("%-24s %10u  %-14s %s\n", std::string(info.name).c_str(), info.defaultValue,
                RangeOf(info).Text().c_str(), shown.c_str());
}

int ListParameters(const Options& options) {
    // These point into the catalogue, which must outlive the list.
    std::vector<const ParameterInfo*> shown;
    if (!options.name.empty()) {
        const ParameterInfo* info = FindParameterAnyCase(options.name);
        if (info == nullptr) {
            std::vector<std::string_view> names;
            for (const ParameterInfo& known : ParameterCatalogue()) names.push_back(known.name);
            return Fail("unknown parameter \"" + options.name + "\"" +
                        DidYouMean(ClosestNames(options.name, names)) +
                        "; pmrctl parameters lists them");
        }
        shown.push_back(info);
    } else {
        for (const ParameterInfo& info : ParameterCatalogue()) shown.push_back(&info);
    }
    if (options.json) {
        json list = json::array();
        for (const ParameterInfo* info : shown) list.push_back(ParameterJson(*info));
        Print({{"parameters", list}});
        return 0;
    }
    std::printf("%-24s %10s  %-14s %s\n", "NAME", "DEFAULT", "RANGE", "SHOWN IN");
    for (const ParameterInfo* info : shown) PrintLine(*info);
    return 0;
}

}  // namespace

void AddParametersCommand(CLI::App& app, int& exitCode) {
    // The callback holds a share of the options, which keeps the fields bound below alive after
    // this function returns.
    auto options = std::make_shared<Options>();
    auto* parameters = app.add_subcommand(
        "parameters", "The parameters: default, range, and where the window shows each");
    parameters->add_option("NAME", options->name, "one parameter's value name (any case)");
    parameters->add_flag("--json", options->json, "Print JSON");
    parameters->callback([options, &exitCode] { exitCode = ListParameters(*options); });
}

}  // namespace pmrctl
