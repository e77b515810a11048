/*
 * Splits two packed parameters into their parts and joins them again with masks and shifts.
 * Packing does not limit the parts, so the range checks belong before it.
 */
#include "model/packed_values.h"

namespace {

constexpr uint32_t kEnabledBit = 1u << 31;
constexpr uint32_t kClass2Bit = 1u << 30;
constexpr uint32_t kPollDisabledBit = 1u << 29;
constexpr uint32_t kMtuMask = 0xFFFF;

}  // namespace

NetworkParts UnpackNetwork(uint32_t network) {
    return {(network & kEnabledBit) != 0, (network & kClass2Bit) != 0,
            (network & kPollDisabledBit) != 0, network & kMtuMask};
}

// Networking on with an MTU of 1514 gives 0x800005EA. An MTU above 0xFFFF would spill into the
// higher bits.
uint32_t PackNetwork(const NetworkParts& parts) {
    return (parts.enabled ? kEnabledBit : 0) | (parts.class2 ? kClass2Bit : 0) |
           (parts.pollDisabled ? kPollDisabledBit : 0) | parts.mtu;
}

bool NetworkPartsInRange(const NetworkParts& parts) {
    return parts.mtu >= kMinMtu && parts.mtu <= kMaxMtu;
}

CoalesceParts UnpackCoalesce(uint32_t interruptCoalesce) {
    // Bit 15 and above are dropped.
    return {(interruptCoalesce & 0x7F00) >> 8, interruptCoalesce & 0xFF};
}

uint32_t PackCoalesce(const CoalesceParts& parts) {
    // A latency of 10 with 20 completions gives 10 * 256 + 20 = 2580.
    return parts.maxLatency * 256 + parts.minIos;
}

bool CoalescePartsInRange(const CoalesceParts& parts) {
    return parts.maxLatency <= kMaxLatencyLimit && parts.minIos <= kMinIosLimit;
}
