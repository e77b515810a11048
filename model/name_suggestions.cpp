/*
 * Ranks known names by edit distance to the one given and words the best of them as a hint.
 * ClosestNames filters and sorts, and DidYouMean turns its result into text that can be appended
 * to a message.
 */
#include "model/name_suggestions.h"

#include <algorithm>
#include <cstddef>

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Insertions, deletions and substitutions from a to b.
size_t Distance(std::string_view a, std::string_view b) {
    // One row of the edit-distance table is enough: row[j] is the distance from the part of a read
    // so far to the first j characters of b.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as the next column needs it as its diagonal.
            const size_t above = row[j];
            const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // An empty prefix matches nothing; otherwise an empty name would suggest every candidate.
    if (prefix.empty() || prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

}  // namespace

std::vector<std::string> ClosestNames(std::string_view name,
                                      std::span<const std::string_view> known) {
    // Short names still get two edits, and a name of 12 characters gets four.
    const size_t allowed = std::max<size_t>(2, name.size() / 3);
    std::vector<std::pair<size_t, std::string_view>> near;
    for (std::string_view candidate : known) {
        const size_t distance = Distance(name, candidate);
        // "Max" is seven edits from "MaximumLun", far over its limit of two, but is let in as a
        // prefix.
        if (distance <= allowed || StartsWith(candidate, name))
            near.emplace_back(distance, candidate);
    }
    // A stable sort keeps equally close names in the order of known.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (size_t i = 0; i < near.size() && i < 3; ++i) names.emplace_back(near[i].second);
    return names;
}

std::string DidYouMean(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    std::string text = " (did you mean ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text + "?)";
}
