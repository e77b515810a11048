// The driver's request codes and their names.
#pragma once

#include <cstdint>
#include <string_view>

namespace sim {

// The values are not one even run: 0x230808 is skipped, and kRescan and kResetBus fall outside the
// steps of four. A code therefore cannot be worked out from its place in the list.
inline constexpr uint32_t kGetLocation = 0x230800;
inline constexpr uint32_t kReadMemory = 0x230804;
inline constexpr uint32_t kDownloadFirmware = 0x23080C;
inline constexpr uint32_t kGetIdentity = 0x230810;
inline constexpr uint32_t kBindTarget = 0x230814;
inline constexpr uint32_t kGetNodeList = 0x230818;
inline constexpr uint32_t kScsiPassThrough = 0x23081C;
inline constexpr uint32_t kGetDriverVersion = 0x230820;
inline constexpr uint32_t kUnbindTarget = 0x230824;
inline constexpr uint32_t kUnmapLun = 0x230828;
inline constexpr uint32_t kRescan = 0x230837;
inline constexpr uint32_t kResetBus = 0x2DD000;

struct RequestNameEntry {
    uint32_t code;
    std::string_view name;
};

// RequestCode sees only what is listed here, so a new code needs a row as well; without one its
// name gives 0.
inline constexpr RequestNameEntry kRequestNames[] = {
    {kGetLocation, "GetLocation"},
    {kReadMemory, "ReadMemory"},
    {kDownloadFirmware, "DownloadFirmware"},
    {kGetIdentity, "GetIdentity"},
    {kBindTarget, "BindTarget"},
    {kGetNodeList, "GetNodeList"},
    {kScsiPassThrough, "ScsiPassThrough"},
    {kGetDriverVersion, "GetDriverVersion"},
    {kUnbindTarget, "UnbindTarget"},
    {kUnmapLun, "UnmapLun"},
    {kRescan, "Rescan"},
    {kResetBus, "ResetBus"},
};

// The code of a request name, 0 when there is none.
inline uint32_t RequestCode(std::string_view name) {
    // Names must match exactly, case included: "Rescan" gives 0x230837, "rescan" gives 0. No code
    // in the table is 0, so the result is unambiguous.
    for (const auto& e : kRequestNames)
        if (e.name == name) return e.code;
    return 0;
}

}  // namespace sim
