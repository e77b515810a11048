/*
 * Judges whether a number is an allowed stored value for a catalogue parameter, answering with an
 * empty string or the reason against it. The kind decides for flags and MapLuns; plain numbers are
 * told apart by their field, and packed ones are taken apart, range-checked and packed again to
 * find stray bits. The reasons do not name the parameter, so a caller that needs the name adds it.
 */
#include "model/parameter_rules.h"

#include <cctype>

#include "model/packed_values.h"

namespace {

std::string Either(uint32_t value, uint32_t a, uint32_t b) {
    if (value == a || value == b) return {};
    return std::to_string(value) + " is not " + std::to_string(a) + " or " + std::to_string(b);
}

std::string Network(uint32_t value) {
    const NetworkParts parts = UnpackNetwork(value);
    // The MTU is judged before the unused bits, so a value wrong in both is reported for its MTU.
    if (!NetworkPartsInRange(parts)) {
        return "the MTU (bits 0-15) is " + std::to_string(parts.mtu) + ", not " +
               std::to_string(kMinMtu) + " to " + std::to_string(kMaxMtu);
    }
    if (PackNetwork(parts) != value) return "bits 16-28 are not zero";
    return {};
}

std::string InterruptCoalesce(uint32_t value) {
    const CoalesceParts parts = UnpackCoalesce(value);
    // A set bit above 14 does not survive the round trip: 0x8000 packs back to 0 and is refused.
    if (PackCoalesce(parts) != value) return "bits 15-31 are not zero";
    if (!CoalescePartsInRange(parts)) {
        return "the latency (bits 8-14) is " + std::to_string(parts.maxLatency) + ", not 0 to " +
               std::to_string(kMaxLatencyLimit);
    }
    return {};
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast matters because std::tolower is undefined for negative arguments other than
        // EOF, and plain char may be signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string CheckParameterValue(const ParameterInfo& info, uint32_t value) {
    switch (info.kind) {
        case ParameterKind::kFlag:
            return Either(value, 0, 1);
        case ParameterKind::kLinkFlags:
            return Either(value, 0, 2);
        case ParameterKind::kMapLuns:
            return value <= 2 ? std::string() : std::to_string(value) + " is not 0, 1 or 2";
        case ParameterKind::kNumber:
            break;
    }
    if (info.field == &Parameters::Network) return Network(value);
    if (info.field == &Parameters::InterruptCoalesce) return InterruptCoalesce(value);
    if (info.field == &Parameters::IosPerInterrupt && value > kMaxIosLimit)
        return std::to_string(value) + " is not 0 to " + std::to_string(kMaxIosLimit);
    return {};
}

const ParameterInfo* FindParameterNamed(std::string_view name) {
    for (const ParameterInfo& info : ParameterCatalogue()) {
        // The pointer refers to the catalogue's own entry, so the caller has nothing to free.
        if (SameName(info.name, name)) return &info;
    }
    return nullptr;
}
