// Names for the cases of parameterised tests, so every ctest name is readable
// and the same from run to run: a case's `name` member, a number, or the
// index and a string; any other value goes by its index alone.
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, testing::ValuesIn(kCases), test_support::CaseName());
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <type_traits>

namespace test_support {

template <class T>
concept NamedCase = requires(const T& value) {
    std::string_view(value.name);
};

// Letters, digits and '_' only, as gtest wants them; at most 48 characters.
inline std::string Identifier(std::string_view text) {
    std::string name;
    for (char c : text) {
        if (name.size() == 48) break;
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

struct CaseName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        const T& value = info.param;
        const std::string index = std::to_string(info.index);
        if constexpr (NamedCase<T>) {
            std::string name = Identifier(std::string_view(value.name));
            return name.empty() ? index : name;
        } else if constexpr (std::is_same_v<T, bool>) {
            return value ? "true" : "false";
        } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            const long long number = static_cast<long long>(value);
            return number < 0 ? "minus" + std::to_string(-number) : std::to_string(number);
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            std::string text = Identifier(std::string_view(value));
            return text.empty() ? index : index + "_" + text;
        } else {
            return index;
        }
    }
};

}  // namespace test_support
