// Which of the main window's control groups a profile shows, and which of the
// shown ones follow their enabling rule.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct ControlProfile {
    uint64_t ShowBits = 0;
    uint64_t EnableBits = 0;

    // From the four stored words: show 0-31, show 32-63, enable 0-31, enable 32-63.
    static constexpr ControlProfile FromWords(uint32_t show0, uint32_t show1, uint32_t enable0,
                                              uint32_t enable1) {
        return {uint64_t(show1) << 32 | show0, uint64_t(enable1) << 32 | enable0};
    }
    bool Shows(int bit) const { return (ShowBits >> bit) & 1; }
    bool Enables(int bit) const { return (EnableBits >> bit) & 1; }
};

inline constexpr int kProfileCount = 4;
inline constexpr int kLunMappingGroup = 23;

// The four rows, by OEMCode.
std::array<ControlProfile, kProfileCount> BuildProfiles();

// When a control of the main window may be enabled.
enum class EnableRule {
    kActive,           // an adapter is loaded
    kPollSelected,     // ... and the poll list (IDC_POLL_LIST) has a selection
    kAddressTyped,     // ... and the poll address (IDC_POLL_ADDRESS) is not empty
    kLunMapAllowed,    // ... and the target list (IDC_TARGET_LIST) has a selection and
                       //     "Lun Mapping" is checked
    kLunMappingOn,     // ... and "Lun Mapping" is checked
    kMappingSelected,  // ... and the target list (IDC_TARGET_LIST) has a selection
    kAdapterAbsent,    // ... and the selected adapter's device was not found
};

struct GovernedControl {
    int group;  // bit of the profile; -1: outside the profile (never shown or hidden)
    int id;
    EnableRule rule;
};

// Every control UpdateControls touches, with its group and rule.
std::span<const GovernedControl> GovernedControls();
