/*
 * Supplies the CLI11 validators that vet numeric text before it is converted to its target type.
 * Each returns an empty string to accept, or the usage message to refuse.
 */
#include "pmrctl/number_arguments.h"

#include <string>

#include "model/number_text.h"

namespace pmrctl {

CLI::Validator IntegerArgument() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto value = ParseNumberText(text);
            if (!value) return "\"" + text + "\" is not a number (decimal or 0x hexadecimal)";
            // Rewriting the text lets CLI11 convert plain decimal: 0x10 goes on as 16.
            text = std::to_string(*value);
            return {};
        },
        "", "integer");
}

CLI::Validator SecondsArgument() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (!ParseSecondsText(text))
                return "\"" + text + "\" is not a number of seconds (decimal, as 0.5, or 0x hex)";
            return {};
        },
        "", "seconds");
}

}  // namespace pmrctl
