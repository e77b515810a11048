// Every numeric argument of pmrctl is read one way: decimal, or hexadecimal
// after 0x ("010" is ten); anything else is a usage error (exit 2).
#pragma once

#include <CLI/CLI.hpp>

namespace pmrctl {

// For an option or positional of an integer type: the text is read strictly
// and handed on as decimal.
CLI::Validator IntegerArgument();
// For seconds: such a number or decimal digits with a fraction; never
// negative, nan or inf.
CLI::Validator SecondsArgument();

}  // namespace pmrctl
