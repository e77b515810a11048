// The two parameters that pack several settings into one value, as the
// Networking and Performance dialogs edit them, with the dialogs' limits.
#pragma once

#include <cstdint>

// Network: bit 31 networking on, bit 30 class 2 (else class 3), bit 29 FCP
// poll disabled, bits 0-15 the MTU.
struct NetworkParts {
    bool enabled = false;
    bool class2 = false;
    bool pollDisabled = false;
    uint32_t mtu = 0;
};
inline constexpr uint32_t kMinMtu = 1514;
inline constexpr uint32_t kMaxMtu = 50000;

NetworkParts UnpackNetwork(uint32_t network);
// Bits 16-28 are not kept.
uint32_t PackNetwork(const NetworkParts& parts);
// What the dialog accepts: MTU within 1514-50000.
bool NetworkPartsInRange(const NetworkParts& parts);

// InterruptCoalesce: bits 8-14 the longest latency (ms), bits 0-7 the fewest
// completions per interrupt. IosPerInterrupt holds the most completions;
// HgpOffset is 3200 when host pointers live in adapter memory, else 0.
struct CoalesceParts {
    uint32_t maxLatency = 0;
    uint32_t minIos = 0;
};
inline constexpr uint32_t kMaxLatencyLimit = 31;
inline constexpr uint32_t kMinIosLimit = 255;
inline constexpr uint32_t kMaxIosLimit = 100000;
inline constexpr uint32_t kHostPointersOffset = 3200;

CoalesceParts UnpackCoalesce(uint32_t interruptCoalesce);
uint32_t PackCoalesce(const CoalesceParts& parts);
bool CoalescePartsInRange(const CoalesceParts& parts);
