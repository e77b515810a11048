// The contract between the program and the pmrport driver: the control
// request codes, the records they carry (byte for byte, little-endian) and the
// node flags. The program's driver channel and the simulator both include it.
#pragma once

#include <cstdint>
#include <string_view>

namespace driver {

// Control request codes.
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
inline constexpr uint32_t kResetBus = 0x2DD000;  // IOCTL_STORAGE_RESET_BUS

struct IdentityRecord {
    uint32_t revision;
    uint32_t hardwareId;
    uint32_t portWwnHigh;
    uint32_t portWwnLow;
    uint32_t nodeWwnHigh;
    uint32_t nodeWwnLow;
    uint32_t adapterType;
};
static_assert(sizeof(IdentityRecord) == 28);

struct NodeRecord {
    uint32_t wwpnHigh;
    uint32_t wwpnLow;
    uint8_t reserved0[8];
    uint32_t fcId;
    uint8_t scsiId;
    uint8_t mapped;
    uint8_t claimed;
    uint8_t reserved1;
    uint32_t reserved2;
    uint32_t flags;
    uint8_t reserved3[8];
};
static_assert(sizeof(NodeRecord) == 40);

// NodeRecord::flags.
inline constexpr uint32_t kNodeTarget = 0x4;
inline constexpr uint32_t kNodePresent = 0x8;

struct RequestNameEntry {
    uint32_t code;
    std::string_view name;
};

// Every request code by the name the fabric file and the journal use.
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

// The name of a request code ("GetNodeList"), or "" when it is not one.
constexpr std::string_view RequestName(uint32_t code) {
    for (const auto& e : kRequestNames)
        if (e.code == code) return e.name;
    return {};
}

// The code of a request name, 0 when there is none.
constexpr uint32_t RequestCode(std::string_view name) {
    for (const auto& e : kRequestNames)
        if (e.name == name) return e.code;
    return 0;
}

}  // namespace driver
