// A stored LUN map: 12-byte little-endian entries, no header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr size_t kLunMapEntrySize = 12;
inline constexpr size_t kLunMapCapacity = 24000;  // the edit buffer: 2000 entries
inline constexpr size_t kLunMapMaxEntries = kLunMapCapacity / kLunMapEntrySize;

inline constexpr uint8_t kLunDeleted = 0x1;
inline constexpr uint8_t kLunFound = 0x2;
inline constexpr uint8_t kLunDisabledMarker = 0x4;

struct LunMapEntry {
    uint32_t lunLow = 0;
    uint32_t lunHigh = 0;
    uint8_t ntLun = 0;
    uint8_t flags = 0;
    uint16_t padding = 0;

    bool operator==(const LunMapEntry&) const = default;
};

// Entry count = bytes / 12; a trailing partial entry is ignored.
std::vector<LunMapEntry> DecodeLunMap(std::span<const std::byte> bytes);
std::vector<std::byte> EncodeLunMap(std::span<const LunMapEntry> entries);

// One entry with the disabled flag: LUN mapping is switched off for the target.
bool IsDisabledMarker(std::span<const LunMapEntry> entries);
LunMapEntry DisabledMarker();
