// What .reg import and export share: the headers and the root's name.
#pragma once

#include <string_view>

namespace reg::detail {

inline constexpr std::string_view kHeaderVersion5 = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kHeaderRegedit4 = "REGEDIT4";
inline constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Splits "HKEY_LOCAL_MACHINE\rest" into the path below the root; false when
// the path names another root. `shortName` also accepts "HKLM".
inline bool PathBelowRoot(std::string_view full, std::string_view& rest, bool shortName) {
    size_t slash = full.find('\\');
    std::string_view root = full.substr(0, slash);
    if (!EqualNoCase(root, kRootName) && !(shortName && EqualNoCase(root, "HKLM"))) return false;
    rest = slash == std::string_view::npos ? std::string_view() : full.substr(slash + 1);
    return true;
}

}  // namespace reg::detail
