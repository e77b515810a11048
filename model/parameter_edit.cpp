/*
 * Applies name and value settings to a private copy of the parameters, reporting each refusal as
 * text and success as an empty string. Set unpacks the two packed values, changes one part and
 * packs the result again, while a name that is no part goes to SetRaw, which takes a whole value
 * through the catalogue. Both paths mark the packed value they changed, and Check tests the marked
 * ones as wholes. Check has to follow the last Set, because SetRaw accepts packed values whose
 * parts may be out of range.
 */
#include "model/parameter_edit.h"

#include <cstdint>
#include <optional>

#include "model/name_suggestions.h"
#include "model/number_text.h"
#include "model/packed_values.h"

namespace {

// Folds only A to Z, so the result does not depend on the locale. Equal lengths are settled first,
// which keeps the index valid for both texts.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Decimal, or hexadecimal after 0x; the whole text, within 32 bits.
std::optional<uint32_t> ParseNumber(std::string_view text) {
    const auto value = ParseNumberText(text);
    // The bound is tested before the cast, which would otherwise turn 4294967296 into 0.
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// The empty result means neither word was given and is distinct from false, so callers test the
// optional before reading it.
std::optional<bool> ParseSwitch(std::string_view text) {
    if (SameName(text, "on")) return true;
    if (SameName(text, "off")) return false;
    return std::nullopt;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string NotANumber(std::string_view name, std::string_view value) {
    return std::string(name) + ": " + Quoted(value) +
           " is not a number (decimal or 0x hexadecimal)";
}

std::string Outside(std::string_view name, uint32_t value, std::string_view range) {
    return std::string(name) + ": " + std::to_string(value) + " is outside " + std::string(range);
}

// A number within [low, high]; the error text when it is not one.
std::string ReadBounded(std::string_view name, std::string_view text, uint32_t low, uint32_t high,
                        uint32_t& value) {
    const auto number = ParseNumber(text);
    if (!number) return NotANumber(name, text);
    if (*number < low || *number > high)
        return Outside(name, *number, std::to_string(low) + "-" + std::to_string(high));
    // Written only once both checks have passed, so a refused setting leaves the caller's field as
    // it was.
    value = *number;
    return {};
}

std::string ReadSwitch(std::string_view name, std::string_view text, bool& value) {
    const auto on = ParseSwitch(text);
    if (!on) return std::string(name) + ": " + Quoted(text) + " is not on or off";
    value = *on;
    return {};
}

}  // namespace

std::string ParameterRange::Text() const {
    return std::to_string(low) + (onlyTheTwo ? " or " : "-") + std::to_string(high);
}

ParameterRange RangeOf(const ParameterInfo& info) {
    switch (info.kind) {
        case ParameterKind::kFlag:
            return {0, 1, false};
        case ParameterKind::kLinkFlags:
            return {0, 2, true};
        case ParameterKind::kMapLuns:
            return {0, 2, false};
        case ParameterKind::kNumber:
            break;
    }
    // Number parameters have no common range, so the member pointer tells them apart. Network and
    // InterruptCoalesce get the full 32-bit range below, and their parts are left to Check.
    if (info.field == &Parameters::IosPerInterrupt) return {0, kMaxIosLimit, false};
    // The Performance dialog's check box gives 0 or the host pointers' offset only.
    if (info.field == &Parameters::HgpOffset) return {0, kHostPointersOffset, true};
    return {};
}

std::vector<std::string_view> ParameterEdit::SettingNames() {
    std::vector<std::string_view> names;
    for (const ParameterInfo& info : ParameterCatalogue()) names.push_back(info.name);
    for (std::string_view part : {"mtu", "networking", "class", "fcp-poll", "max-latency",
                                  "min-ios", "max-ios", "host-pointers"})
        names.push_back(part);
    return names;
}

std::string ParameterEdit::Set(std::string_view name, std::string_view value) {
    NetworkParts network = UnpackNetwork(m_Values.Network);
    CoalesceParts coalesce = UnpackCoalesce(m_Values.InterruptCoalesce);
    std::string error;
    if (SameName(name, "mtu")) {
        error = ReadBounded("mtu", value, kMinMtu, kMaxMtu, network.mtu);
    } else if (SameName(name, "networking")) {
        error = ReadSwitch("networking", value, network.enabled);
    } else if (SameName(name, "class")) {
        // Compared as text, so "0x2" is refused here although the numeric settings take
        // hexadecimal.
        if (value == "2" || value == "3")
            network.class2 = value == "2";
        else
            error = "class: " + Quoted(value) + " is not 2 or 3";
    } else if (SameName(name, "fcp-poll")) {
        bool poll = false;
        error = ReadSwitch("fcp-poll", value, poll);
        // The stored sense is inverted: fcp-poll on clears pollDisabled. After a bad value this
        // changes only the local parts, which the error return below discards.
        network.pollDisabled = !poll;
    } else if (SameName(name, "max-latency")) {
        error = ReadBounded("max-latency", value, 0, kMaxLatencyLimit, coalesce.maxLatency);
    } else if (SameName(name, "min-ios")) {
        error = ReadBounded("min-ios", value, 0, kMinIosLimit, coalesce.minIos);
    } else if (SameName(name, "max-ios")) {
        // This is a field of its own, not a packed part. Returning here keeps it away from the
        // packing below, which would mark Network as touched.
        return ReadBounded("max-ios", value, 0, kMaxIosLimit, m_Values.IosPerInterrupt);
    } else if (SameName(name, "host-pointers")) {
        bool on = false;
        error = ReadSwitch("host-pointers", value, on);
        if (error.empty()) m_Values.HgpOffset = on ? kHostPointersOffset : 0;
        return error;
    } else {
        return SetRaw(name, value);
    }
    // Leaves before anything is packed, so a refused part changes neither m_Values nor the touched
    // flags.
    if (!error.empty()) return error;
    // Only parts of the two packed values get this far, and whatever is not named here counts as
    // Network. A new setting stored elsewhere must return from its own branch, as max-ios and
    // host-pointers do.
    if (SameName(name, "max-latency") || SameName(name, "min-ios")) {
        m_Values.InterruptCoalesce = PackCoalesce(coalesce);
        m_CoalesceTouched = true;
    } else {
        m_Values.Network = PackNetwork(network);
        m_NetworkTouched = true;
    }
    return {};
}

std::string ParameterEdit::SetRaw(std::string_view name, std::string_view value) {
    const ParameterInfo* info = FindParameterAnyCase(name);
    if (info == nullptr)
        return "unknown parameter " + Quoted(name) + DidYouMean(ClosestNames(name, SettingNames()));
    const auto number = ParseNumber(value);
    if (!number) return NotANumber(info->name, value);
    if (const ParameterRange range = RangeOf(*info); !range.Holds(*number))
        return Outside(info->name, *number, range.Text());
    if (info->field == &Parameters::Network) m_NetworkTouched = true;
    if (info->field == &Parameters::InterruptCoalesce) m_CoalesceTouched = true;
    // One stored number can fill two fields, so this is no plain assignment: MapLuns given as 1
    // sets MapLuns and AutoMapLuns, while 2 sets only MapLuns.
    DecodeParameter(*info, *number, m_Values);
    return {};
}

std::string ParameterEdit::Check() const {
    // An untouched value is not tested, so an odd Network already in the current parameters does
    // not block a change to another setting.
    if (m_NetworkTouched) {
        const NetworkParts parts = UnpackNetwork(m_Values.Network);
        // Bits that no part holds are lost in unpacking and packing, so a difference reveals them.
        // For example, 0x000105EA comes back as 0x000005EA and is refused for bit 16.
        if (PackNetwork(parts) != m_Values.Network)
            return "Network: bits 16-28 are not used and must be 0";
        // Judged here rather than in SetRaw, so a raw Network with an MTU of 0 can still be
        // repaired by a later mtu setting.
        if (!NetworkPartsInRange(parts))
            return "Network: its MTU " + std::to_string(parts.mtu) + " is outside " +
                   std::to_string(kMinMtu) + "-" + std::to_string(kMaxMtu) + " (give mtu=)";
    }
    if (m_CoalesceTouched) {
        const CoalesceParts parts = UnpackCoalesce(m_Values.InterruptCoalesce);
        if (PackCoalesce(parts) != m_Values.InterruptCoalesce)
            return "InterruptCoalesce: only bits 0-14 are used; the others must be 0";
        if (!CoalescePartsInRange(parts))
            return "InterruptCoalesce: its longest latency " + std::to_string(parts.maxLatency) +
                   " is outside 0-" + std::to_string(kMaxLatencyLimit);
    }
    return {};
}
