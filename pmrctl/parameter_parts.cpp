/*
 * Splits parameters that hold several settings into a JSON object of named parts, and flattens
 * such an object into one line. A parameter without parts gives null, which the second step turns
 * into an empty string.
 */
#include "pmrctl/parameter_parts.h"

#include "model/packed_values.h"

namespace pmrctl {

namespace {

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

}  // namespace

nlohmann::json ParameterParts(const ParameterInfo& info, const Parameters& values) {
    if (info.kind == ParameterKind::kMapLuns) {
        return {{"lun-mapping", OnOff(values.MapLuns != 0)},
                {"auto-lun-mapping", OnOff(values.AutoMapLuns != 0)}};
    }
    if (info.field == &Parameters::Network) {
        const NetworkParts parts = UnpackNetwork(values.Network);
        // The poll flag is stored as a disable flag, so it is inverted: pollDisabled true reads
        // fcp-poll off.
        return {{"networking", OnOff(parts.enabled)},
                {"class", parts.class2 ? 2 : 3},
                {"fcp-poll", OnOff(!parts.pollDisabled)},
                {"mtu", parts.mtu}};
    }
    if (info.field == &Parameters::InterruptCoalesce) {
        const CoalesceParts parts = UnpackCoalesce(values.InterruptCoalesce);
        return {{"max-latency", parts.maxLatency}, {"min-ios", parts.minIos}};
    }
    return nullptr;
}

std::string ParameterPartsText(const nlohmann::json& parts) {
    std::string text;
    if (!parts.is_object()) return text;
    for (const auto& [name, value] : parts.items()) {
        if (!text.empty()) text += ' ';
        // Strings are taken raw because dump() would put quotes round them; numbers go through
        // dump().
        text += name + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    return text;
}

}  // namespace pmrctl
