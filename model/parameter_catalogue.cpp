/*
 * Describes the driver parameters in one table and converts them between stored registry numbers
 * and the fields of Parameters. The find functions look up a row, and the other functions use its
 * kind and member pointer, so they need no code per parameter name. MapLuns is the exception: one
 * stored number spreads over two fields, and decoding, encoding, copying and comparing each handle
 * that pair. The two read orders name the same parameters in different sequences and are resolved
 * to table rows on first use.
 */
#include "model/parameter_catalogue.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

using K = ParameterKind;
using P = Parameters;

// The size is fixed by hand. A row too many does not compile, but a row too few leaves an empty
// entry at the end that the searches still visit. AutoMapLuns has no row because it travels with
// MapLuns.
constexpr std::array<ParameterInfo, 32> kCatalogue{{
    {"AutoMap", "Automap", K::kFlag, 1, &P::AutoMap},
    {"NsQueryAll", "NsQueryAll", K::kFlag, 1, &P::NsQueryAll},
    {"ForceSli1", "ForceSli1", K::kFlag, 0, &P::ForceSli1},
    {"ForcePlogi", "ForcePlogi", K::kFlag, 1, &P::ForcePlogi},
    {"RetryPlogiOpenFailures", "RetryPlogiOpenFailures", K::kFlag, 0, &P::RetryPlogiOpenFailures},
    {"MultipleScsiClaims", "MultipleScsiClaims", K::kFlag, 0, &P::MultipleScsiClaims},
    {"MaximumLun", "MaximumLun", K::kNumber, 32, &P::MaximumLun},
    {"MaximumQueueDepth", "MaximumQueueDepth", K::kNumber, 8, &P::MaximumQueueDepth},
    {"InitLinkFlags", "InitLinkFlags", K::kLinkFlags, 0, &P::InitLinkFlags},
    {"EDTOV", "EDTOV", K::kNumber, 2000, &P::EDTOV},
    {"ALTOV", "ALTOV", K::kNumber, 15, &P::ALTOV},
    {"WaitReadyTimeVal", "WaitReadyTimeVal", K::kNumber, 10, &P::WaitReadyTimeVal},
    {"LinkDownTimer", "LinkDownTimer", K::kNumber, 10, &P::LinkDownTimer},
    {"RATOV", "RATOV", K::kNumber, 2, &P::RATOV},
    {"ARBTOV", "ARBTOV", K::kNumber, 1000, &P::ARBTOV},
    {"UseReportLuns", "UseReportLuns", K::kFlag, 0, &P::UseReportLuns},
    {"RegisterForStateChange", "RegisterForStateChange", K::kFlag, 1, &P::RegisterForStateChange},
    {"BrokenRscn", "BrokenRscn", K::kFlag, 0, &P::BrokenRscn},
    {"ScanDeviceIdOrder", "ScanDeviceIdOrder", K::kFlag, 1, &P::ScanDeviceIdOrder},
    {"EnableFailover", "EnableFailover", K::kFlag, 0, &P::EnableFailover},
    {"AttemptReEstablish", "AttemptReEstablish", K::kFlag, 0, &P::AttemptReEstablish},
    {"ShowUnknowns", "ShowUnknowns", K::kFlag, 0, &P::ShowUnknowns},
    {"MapLuns", "MapLuns", K::kMapLuns, 0, &P::MapLuns},
    {"Network", "Network", K::kNumber, 1514, &P::Network},
    {"RetryAttempts", "RetryAttempts", K::kNumber, 64, &P::RetryAttempts},
    {"RetryTimer", "RetryTimer", K::kNumber, 200, &P::RetryTimer},
    {"InterruptCoalesce", "InterruptCoalesce", K::kNumber, 0, &P::InterruptCoalesce},
    {"IosPerInterrupt", "IosPerInterrupt", K::kNumber, 128, &P::IosPerInterrupt},
    {"HgpOffset", "HgpOffset", K::kNumber, 0, &P::HgpOffset},
    {"UseResetForRetry", "UseResetForRetry", K::kFlag, 0, &P::UseResetForRetry},
    {"TranslateQueueFull", "TranslateQueueFull", K::kFlag, 0, &P::TranslateQueueFull},
    {"RetryUnitAttention", "RetryUnitAttention", K::kFlag, 0, &P::RetryUnitAttention},
}};

// All 32 catalogue parameters plus "OEMCode", which has no row. A new parameter needs a place here
// and in the adapter order as well as its row, or the read steps will not contain it.
constexpr std::array<std::string_view, 33> kServiceOrder{
    "OEMCode",
    "AutoMap",
    "MaximumLun",
    "MaximumQueueDepth",
    "NsQueryAll",
    "InitLinkFlags",
    "MultipleScsiClaims",
    "ForceSli1",
    "ForcePlogi",
    "EDTOV",
    "WaitReadyTimeVal",
    "LinkDownTimer",
    "ALTOV",
    "RATOV",
    "ARBTOV",
    "RegisterForStateChange",
    "BrokenRscn",
    "ScanDeviceIdOrder",
    "RetryPlogiOpenFailures",
    "EnableFailover",
    "UseReportLuns",
    "Network",
    "MapLuns",
    "ShowUnknowns",
    "AttemptReEstablish",
    "RetryAttempts",
    "RetryTimer",
    "InterruptCoalesce",
    "IosPerInterrupt",
    "HgpOffset",
    "UseResetForRetry",
    "RetryUnitAttention",
    "TranslateQueueFull",
};

// Again all 32 parameters plus one name without a row, here "DidPollList".
constexpr std::array<std::string_view, 33> kAdapterOrder{
    "AutoMap",
    "MaximumLun",
    "MaximumQueueDepth",
    "NsQueryAll",
    "InitLinkFlags",
    "MultipleScsiClaims",
    "WaitReadyTimeVal",
    "LinkDownTimer",
    "ForceSli1",
    "ForcePlogi",
    "RetryPlogiOpenFailures",
    "EDTOV",
    "ALTOV",
    "RATOV",
    "ARBTOV",
    "UseReportLuns",
    "RegisterForStateChange",
    "BrokenRscn",
    "ScanDeviceIdOrder",
    "EnableFailover",
    "AttemptReEstablish",
    "ShowUnknowns",
    "MapLuns",
    "Network",
    "DidPollList",
    "RetryAttempts",
    "RetryTimer",
    "InterruptCoalesce",
    "IosPerInterrupt",
    "HgpOffset",
    "UseResetForRetry",
    "TranslateQueueFull",
    "RetryUnitAttention",
};

}  // namespace

std::span<const ParameterInfo> ParameterCatalogue() {
    return kCatalogue;
}

// The match is exact, including case. The pointer leads into the static table, so it stays valid
// and must not be freed.
const ParameterInfo* FindParameter(std::string_view name) {
    for (const auto& info : kCatalogue) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

const ParameterInfo* FindParameterAnyCase(std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (const auto& info : kCatalogue) {
        // Lengths must agree too, so a mere beginning such as "Map" does not find "MapLuns". Only
        // ASCII letters are folded, whatever the locale.
        if (std::ranges::equal(info.name, name, {}, lower, lower)) return &info;
    }
    return nullptr;
}

namespace {

// The names of an order with their catalogue entries, looked up once.
template <size_t N>
std::array<ReadStep, N> Resolve(const std::array<std::string_view, N>& names) {
    std::array<ReadStep, N> steps{};
    // A name without a row gets a null pointer. Whoever walks the steps must test for it, and a
    // misspelt name would show up in the same way.
    for (size_t i = 0; i < N; ++i) steps[i] = {names[i], FindParameter(names[i])};
    return steps;
}

}  // namespace

std::span<const ReadStep> ServiceReadOrder() {
    // Built on the first call and kept for the life of the program, so the returned span stays
    // valid. Initialisation of a local static is thread-safe.
    static const auto steps = Resolve(kServiceOrder);
    return steps;
}

std::span<const ReadStep> AdapterReadOrder() {
    static const auto steps = Resolve(kAdapterOrder);
    return steps;
}

// Brings a stored number into the form the rest of the program compares: a flag stored as 5
// becomes 1. Only the fields belonging to this parameter are written.
void DecodeParameter(const ParameterInfo& info, uint32_t stored, Parameters& into) {
    switch (info.kind) {
        case K::kFlag:
            into.*info.field = stored != 0 ? 1 : 0;
            break;
        case K::kNumber:
            into.*info.field = stored;
            break;
        case K::kLinkFlags:
            // Any nonzero value becomes 2, so a stored 1 is written back as 2.
            into.*info.field = stored != 0 ? 2 : 0;
            break;
        case K::kMapLuns:
            // Three states in two fields: 0 gives 0 and 0, 1 gives 1 and 1, and 2 or more gives
            // MapLuns 1 with AutoMapLuns 0.
            into.MapLuns = stored != 0 ? 1 : 0;
            into.AutoMapLuns = stored == 1 ? 1 : 0;
            break;
    }
}

void CopyParameter(const ParameterInfo& info, const Parameters& from, Parameters& into) {
    into.*info.field = from.*info.field;
    // Without this the copy could pair one side's MapLuns with the other side's AutoMapLuns and so
    // encode as a different number.
    if (info.kind == K::kMapLuns) into.AutoMapLuns = from.AutoMapLuns;
}

// Compares the fields as they are, without normalising: flags of 1 and 2 count as different
// although both encode as 1.
bool SameParameter(const ParameterInfo& info, const Parameters& a, const Parameters& b) {
    if (info.kind == K::kMapLuns) return a.MapLuns == b.MapLuns && a.AutoMapLuns == b.AutoMapLuns;
    return a.*info.field == b.*info.field;
}

// The inverse of DecodeParameter for values in its normal form. Nonzero flags and link flags are
// reduced again here, so a field set by other means still gives a number of the expected form.
uint32_t EncodeParameter(const ParameterInfo& info, const Parameters& from) {
    const uint32_t value = from.*info.field;
    switch (info.kind) {
        case K::kFlag:
            return value != 0 ? 1 : 0;
        case K::kNumber:
            return value;
        case K::kLinkFlags:
            return value != 0 ? 2 : 0;
        case K::kMapLuns:
            // AutoMapLuns counts only while MapLuns is on. On with automatic mapping gives 1, on
            // without it gives 2, so a stored 7 decodes to 1 and 0 and comes back as 2.
            if (from.MapLuns == 0) return 0;
            return from.AutoMapLuns != 0 ? 1 : 2;
    }
    // Reached only when kind holds none of the listed values; the field then passes through
    // unchanged.
    return value;
}

bool ReadParameter(const reg::Key& key, const ParameterInfo& info, Parameters& into) {
    uint32_t stored = 0;
    // On failure into is left untouched, so a default or a value read earlier from another key
    // stays in force.
    if (reg::QueryDword(key, info.name, stored) != reg::kSuccess) return false;
    DecodeParameter(info, stored, into);
    return true;
}
