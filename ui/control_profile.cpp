/*
 * Holds the fixed tables that decide how the main window's controls look: one profile per OEMCode,
 * and one row per control with its group and enabling rule. UpdateControls walks the rows, tests
 * the group number as a bit of the current profile, and then applies the rule to the controls the
 * profile lets through.
 */
#include "ui/control_profile.h"

#include "resources/resource.h"

// A clear show bit hides the group of that number. The first row's 0xFFF7FBFF lacks bits 10 and
// 19, so IDC_FORCE_PLOGI and IDC_ENABLE_FAILOVER are hidden; 0xFFFFFFFD as the second word lacks
// bit 33 and hides IDC_RETRY_PLOGI_OPEN. The enable words are all ones, so each shown group
// follows its rules.
std::array<ControlProfile, kProfileCount> BuildProfiles() {
    return {
        ControlProfile::FromWords(0xFFF7FBFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF),
        ControlProfile::FromWords(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF),
        ControlProfile::FromWords(0x08E4F9F7, 0xFFFFFFFD, 0xFFFFFFFF, 0xFFFFFFFF),
        ControlProfile::FromWords(0x0874019F, 0xFFFFFFFD, 0xFFFFFFFF, 0xFFFFFFFF),
    };
}

namespace {

using R = EnableRule;

// Rows with the same group are shown and hidden together, yet each has its own rule, as the poll
// rows of group 5 show. A group must lie in 0-63, the width of the profile's bits, or be -1. Group
// 23 is also kLunMappingGroup, so the two must change together. Row order does not matter, since
// no rule reads another control's enabled state.
constexpr GovernedControl kControls[] = {
    {1, IDC_MAX_QUEUE_DEPTH_LABEL, R::kActive},
    {1, IDC_MAX_QUEUE_DEPTH, R::kActive},
    {2, IDC_POINT_TO_POINT, R::kActive},
    {3, IDC_NS_QUERY_ALL, R::kActive},
    {4, IDC_MULTIPLE_PATHS, R::kActive},
    {5, IDC_POLL_LIST, R::kActive},
    {5, IDC_POLL_ADDRESS, R::kActive},
    {5, IDC_ADD_ADDRESS, R::kAddressTyped},
    {5, IDC_DELETE_ADDRESS, R::kPollSelected},
    {5, IDC_POLL_ADDRESS_LABEL, R::kActive},
    {5, IDC_POLL_LIST_LABEL, R::kActive},
    {6, IDC_AUTO_MAP, R::kActive},
    {7, IDC_MEMORY, R::kActive},
    {8, IDC_FIRMWARE, R::kActive},
    {9, IDC_SLI1_MODE, R::kActive},
    {10, IDC_FORCE_PLOGI, R::kActive},
    {11, IDC_EDTOV, R::kActive},
    {11, IDC_EDTOV_LABEL, R::kActive},
    {11, IDC_EDTOV_UNIT, R::kActive},
    {12, IDC_ALTOV, R::kActive},
    {12, IDC_ALTOV_LABEL, R::kActive},
    {12, IDC_ALTOV_UNIT, R::kActive},
    {13, IDC_RATOV, R::kActive},
    {13, IDC_RATOV_LABEL, R::kActive},
    {13, IDC_RATOV_UNIT, R::kActive},
    {14, IDC_ARBTOV, R::kActive},
    {14, IDC_ARBTOV_LABEL, R::kActive},
    {14, IDC_ARBTOV_UNIT, R::kActive},
    {15, IDC_RESET_BUS, R::kActive},
    {16, IDC_REGISTER_STATE_CHANGE, R::kActive},
    {17, IDC_SCAN_DEVICE_ID_ORDER, R::kActive},
    {18, IDC_USE_REPORT_LUNS, R::kActive},
    {19, IDC_ENABLE_FAILOVER, R::kActive},
    {20, IDC_NS_AFTER_RSCN, R::kActive},
    {21, IDC_LUN_MAP, R::kLunMapAllowed},
    {22, IDC_MAX_LUNS_LABEL, R::kActive},
    {22, IDC_MAX_LUNS, R::kActive},
    {23, IDC_LUN_MAPPING, R::kActive},
    {23, IDC_AUTO_LUN_MAPPING, R::kLunMappingOn},
    {24, IDC_NETWORK, R::kActive},
    {25, IDC_SHOW_UNKNOWNS, R::kActive},
    {26, IDC_REESTABLISH, R::kActive},
    {27, IDC_WAIT_READY_TIMER, R::kActive},
    {27, IDC_WAIT_READY_LABEL, R::kActive},
    {27, IDC_WAIT_READY_UNIT, R::kActive},
    {27, IDC_LINK_TIMER, R::kActive},
    {27, IDC_LINK_TIMER_LABEL, R::kActive},
    {27, IDC_LINK_TIMER_UNIT, R::kActive},
    {28, IDC_RETRIES, R::kActive},
    {28, IDC_RETRIES_LABEL, R::kActive},
    {28, IDC_RETRY_TIMER, R::kActive},
    {28, IDC_RETRY_TIMER_LABEL, R::kActive},
    {28, IDC_RETRY_TIMER_UNIT, R::kActive},
    {29, IDC_RESET_FOR_RETRY, R::kActive},
    {30, IDC_RETRY_UNIT_ATTENTION, R::kActive},
    {31, IDC_QUEUE_FULL_BUSY, R::kActive},
    {32, IDC_PERFORMANCE, R::kActive},
    {33, IDC_RETRY_PLOGI_OPEN, R::kActive},
    {-1, IDC_TARGETS_LABEL, R::kActive},
    {-1, IDC_TARGET_WWN_LABEL, R::kActive},
    {-1, IDC_TARGET_ID_LABEL, R::kActive},
    {-1, IDC_TARGET_LIST, R::kActive},
    {-1, IDC_ADD_MAPPING, R::kActive},
    {-1, IDC_APPLY, R::kActive},
    {-1, IDC_MODIFY_MAPPING, R::kMappingSelected},
    {-1, IDC_DELETE_MAPPING, R::kMappingSelected},
    {-1, IDC_REMOVE_ADAPTER, R::kAdapterAbsent},
};

}  // namespace

// The span refers to a constant array, so it stays valid for the whole run.
std::span<const GovernedControl> GovernedControls() {
    return kControls;
}
