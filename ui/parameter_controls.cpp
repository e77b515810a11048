/*
 * Finds a parameter's controls by comparing member pointers, first in the main window's value
 * bindings and then in a table for the two dialogs that edit packed or separate values. Each
 * control ID found is then looked up in the dialog templates for its caption, label and unit.
 */
#include "ui/parameter_controls.h"

#include <initializer_list>

#include "platform/dialog/control_labels.h"
#include "platform/dialog/dialog_template.h"
#include "resources/resource.h"
#include "ui/value_binding.h"

namespace {

using P = Parameters;

// The values the Networking and Performance dialogs edit, by control.
struct DialogControl {
    uint32_t Parameters::*field;
    int dialog;
    int control;
};

// Row order is the order of the results. One field may have several rows: Network yields up to
// four controls, InterruptCoalesce two.
constexpr DialogControl kDialogControls[] = {
    {&P::Network, IDD_NETWORK, IDC_ENABLE_NETWORKING},
    {&P::Network, IDD_NETWORK, IDC_MTU},
    {&P::Network, IDD_NETWORK, IDC_CLASS_OF_SERVICE},
    {&P::Network, IDD_NETWORK, IDC_DISABLE_FCP_POLL},
    {&P::InterruptCoalesce, IDD_PERFORMANCE, IDC_MAX_LATENCY},
    {&P::InterruptCoalesce, IDD_PERFORMANCE, IDC_MIN_IOS},
    {&P::IosPerInterrupt, IDD_PERFORMANCE, IDC_MAX_IOS},
    {&P::HgpOffset, IDD_PERFORMANCE, IDC_HOST_POINTERS},
};

// A negative index means that the template has no such label or unit, and becomes an empty text.
std::string TextAt(const dlg::DialogTemplate& tmpl, int index) {
    return index < 0 ? std::string() : tmpl.controls[size_t(index)].text;
}

// Appends at most one entry, for the first control with this ID. A dialog or control missing from
// the templates adds nothing, so the result can be shorter than the tables suggest.
void Add(int dialogId, int controlId, std::vector<ParameterControl>& out) {
    const auto found = dlg::Resources().dialogs.find(dialogId);
    if (found == dlg::Resources().dialogs.end()) return;
    const dlg::DialogTemplate& tmpl = found->second;
    for (size_t i = 0; i < tmpl.controls.size(); ++i) {
        const dlg::ControlTemplate& control = tmpl.controls[i];
        if (control.id != controlId) continue;
        // A value control is named by its label; a button by its own text.
        const bool value = dlg::IsValueControl(control.kind);
        out.push_back({tmpl.caption, value ? TextAt(tmpl, dlg::LabelOf(tmpl, i)) : control.text,
                       TextAt(tmpl, dlg::UnitOf(tmpl, i))});
        return;
    }
}

}  // namespace

std::vector<ParameterControl> ParameterControls(const ParameterInfo& info) {
    std::vector<ParameterControl> controls;
    // MapLuns holds AutoMapLuns too: both its check boxes edit it.
    const bool mapLuns = info.kind == ParameterKind::kMapLuns;
    for (const ValueBinding& binding : ValueBindings()) {
        if (binding.field == info.field || (mapLuns && binding.field == &P::AutoMapLuns))
            Add(IDD_CONFIG, binding.id, controls);
    }
    for (const DialogControl& c : kDialogControls) {
        if (c.field == info.field) Add(c.dialog, c.control, controls);
    }
    return controls;
}
