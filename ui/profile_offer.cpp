/*
 * Goes from a parameter's field to the control that edits it, from there to the control's group,
 * and then asks the OEMCode's profile about that group. The public refusal functions all end in
 * ProfileRefusal, where an empty text means that the change is allowed.
 */
#include "ui/profile_offer.h"

#include "resources/resource.h"
#include "ui/control_profile.h"
#include "ui/value_binding.h"

namespace {

// Values edited in dialogs that a main-window button opens.
struct DialogValue {
    uint32_t Parameters::*field;
    int button;
};

constexpr DialogValue kDialogValues[] = {
    {&Parameters::Network, IDC_NETWORK},
    {&Parameters::InterruptCoalesce, IDC_PERFORMANCE},
    {&Parameters::IosPerInterrupt, IDC_PERFORMANCE},
    {&Parameters::HgpOffset, IDC_PERFORMANCE},
};

int ControlGroup(int id) {
    for (const GovernedControl& control : GovernedControls())
        if (control.id == id) return control.group;
    return -1;
}

}  // namespace

// The first match decides, even when its control has no group. A value edited in a separate dialog
// takes the group of the button that opens it, so HgpOffset follows IDC_PERFORMANCE.
int ParameterGroup(uint32_t Parameters::*field) {
    for (const ValueBinding& binding : ValueBindings())
        if (binding.field == field) return ControlGroup(binding.id);
    for (const DialogValue& value : kDialogValues)
        if (value.field == field) return ControlGroup(value.button);
    return -1;
}

std::string ProfileRefusal(uint32_t oemCode, int group, std::string_view what) {
    if (group < 0) return {};
    // The range check keeps an unknown code from indexing past the table; the message still names
    // the code as given.
    const ControlProfile profile = BuildProfiles()[oemCode < kProfileCount ? oemCode : 0];
    if (profile.Shows(group) && profile.Enables(group)) return {};
    return "the profile of OEMCode " + std::to_string(oemCode) + " offers no " + std::string(what);
}

std::string ParameterRefusal(uint32_t oemCode, const ParameterInfo& info) {
    return ProfileRefusal(oemCode, ParameterGroup(info.field),
                          "control for " + std::string(info.name));
}

std::string PollListRefusal(uint32_t oemCode) {
    // The last argument completes the sentence: a refusal for code 3 ends in "offers no static
    // poll list".
    return ProfileRefusal(oemCode, kStaticPollGroup, "static poll list");
}

// The window's "LUN Map" button opens the map; its "Disable Lun Mapping"
// shows with the "Lun Mapping" check box.
std::string LunMapRefusal(uint32_t oemCode) {
    return ProfileRefusal(oemCode, kLunMapGroup, "LUN Map button");
}

std::string LunMappingSwitchRefusal(uint32_t oemCode) {
    return ProfileRefusal(oemCode, kLunMappingGroup, "switch of a target's LUN mapping");
}
