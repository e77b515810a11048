// Which static text of a template names a control, as a person reading the
// dialog pairs them: the label on the control's row to its left, else the
// one above it. Screen readers say that name with the control.
#pragma once

#include "platform/dialog/dialog_template.h"

namespace dlg {

// True for the controls that show a value without a text of their own:
// edits, lists, drop-downs and list views.
bool NeedsLabel(ControlKind kind);

// The index in tmpl.controls of the label that names control `index`, or -1
// when none does. Labels with an empty text are values, not names. Above a
// control, a row of two or more labels is a row of column headings and is
// passed over for the label above it.
int LabelOf(const DialogTemplate& tmpl, size_t index);

}  // namespace dlg
