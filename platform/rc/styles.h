// The named style constants a resource script may use (WS_*, WS_EX_*, DS_*,
// BS_*, SS_*, ES_*, LBS_*, CBS_*, LVS_*), with their Windows values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dlg::rc {

std::optional<uint32_t> StyleConstant(std::string_view name);

}  // namespace dlg::rc
