/*
 * Pairs control IDs with members of Parameters and converts numbers to and from edit text. The two
 * conversions undo each other for any 32-bit value: 4294967295 is shown as -1, and -1 read back
 * and stored as unsigned is 4294967295 again.
 */
#include "ui/value_binding.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "resources/resource.h"

namespace {

using B = BindingKind;
using P = Parameters;

// Fields are named by member pointer, so one loop can apply the rows to any Parameters object;
// each field must be a uint32_t.
constexpr ValueBinding kBindings[] = {
    {IDC_AUTO_MAP, B::kCheck, &P::AutoMap},
    {IDC_NS_QUERY_ALL, B::kCheck, &P::NsQueryAll},
    {IDC_POINT_TO_POINT, B::kLinkCheck, &P::InitLinkFlags},
    {IDC_MULTIPLE_PATHS, B::kCheck, &P::MultipleScsiClaims},
    {IDC_SLI1_MODE, B::kCheck, &P::ForceSli1},
    {IDC_FORCE_PLOGI, B::kCheck, &P::ForcePlogi},
    {IDC_SCAN_DEVICE_ID_ORDER, B::kCheck, &P::ScanDeviceIdOrder},
    {IDC_REGISTER_STATE_CHANGE, B::kCheck, &P::RegisterForStateChange},
    {IDC_USE_REPORT_LUNS, B::kCheck, &P::UseReportLuns},
    {IDC_ENABLE_FAILOVER, B::kCheck, &P::EnableFailover},
    {IDC_LUN_MAPPING, B::kCheck, &P::MapLuns},
    {IDC_AUTO_LUN_MAPPING, B::kCheck, &P::AutoMapLuns},
    {IDC_NS_AFTER_RSCN, B::kCheck, &P::BrokenRscn},
    {IDC_SHOW_UNKNOWNS, B::kCheck, &P::ShowUnknowns},
    {IDC_REESTABLISH, B::kCheck, &P::AttemptReEstablish},
    {IDC_QUEUE_FULL_BUSY, B::kCheck, &P::TranslateQueueFull},
    {IDC_RESET_FOR_RETRY, B::kCheck, &P::UseResetForRetry},
    {IDC_RETRY_UNIT_ATTENTION, B::kCheck, &P::RetryUnitAttention},
    {IDC_RETRY_PLOGI_OPEN, B::kCheck, &P::RetryPlogiOpenFailures},
    {IDC_MAX_LUNS, B::kNumber, &P::MaximumLun},
    {IDC_MAX_QUEUE_DEPTH, B::kNumber, &P::MaximumQueueDepth},
    {IDC_EDTOV, B::kNumber, &P::EDTOV},
    {IDC_ALTOV, B::kNumber, &P::ALTOV},
    {IDC_RATOV, B::kNumber, &P::RATOV},
    {IDC_ARBTOV, B::kNumber, &P::ARBTOV},
    {IDC_WAIT_READY_TIMER, B::kNumber, &P::WaitReadyTimeVal},
    {IDC_LINK_TIMER, B::kNumber, &P::LinkDownTimer},
    {IDC_RETRIES, B::kNumber, &P::RetryAttempts},
    {IDC_RETRY_TIMER, B::kNumber, &P::RetryTimer},
};

// The range from tab to carriage return also covers line feed, vertical tab and form feed,
// whatever the locale.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::span<const ValueBinding> ValueBindings() {
    return kBindings;
}

int32_t EditTextToNumber(std::string_view text) {
    text = text.substr(0, 19);
    size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int64_t value = 0;
    // One above the largest int32_t, so that -2147483648 can still be reached.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // Holding the value at each digit keeps the multiplication far from overflow, and further
        // digits leave it at the limit.
        value = std::min<int64_t>(value * 10 + (text[pos] - '0'), kLimit);
    }
    if (negative) return int32_t(-value);
    // "9999999999" ends as 2147483647, and with a minus sign as -2147483648.
    return int32_t(std::min<int64_t>(value, kLimit - 1));
}

std::string NumberToEditText(uint32_t value) {
    // The longest result, "-2147483648", takes 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", int32_t(value));
    return text;
}
