// The values a change set changed in one key, packed into one blob of the
// history: per value a flags byte, the name, and the states before and after
// (type, place, data), numbers little-endian.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/registry/history.h"

namespace reg::detail {

// Appends each value (all of one key) to `out`.
void PackValues(std::span<const ChangedValue> values, std::vector<std::byte>& out);
// Appends the values packed in `blob` with `key` as their key; false, with
// what was read kept, when the blob ends early.
bool UnpackValues(const std::string& key, std::span<const std::byte> blob,
                  std::vector<ChangedValue>& out);

}  // namespace reg::detail
