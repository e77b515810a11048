// The names closest to one that is not known, for a "did you mean" hint.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// At most three of `known`, nearest first (edits counted without regard to
// ASCII case), among those a few edits away or starting with `name`.
std::vector<std::string> ClosestNames(std::string_view name,
                                      std::span<const std::string_view> known);

// " (did you mean A, B or C?)", or empty when none is close.
std::string DidYouMean(const std::vector<std::string>& names);
