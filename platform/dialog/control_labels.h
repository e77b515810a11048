// Which static text of a template names a control, as a person reading the
// dialog pairs them: the label on the control's row to its left, else the
// one above it. Screen readers say that name with the control.
#pragma once

#include "platform/dialog/dialog_template.h"

namespace dlg {

// Edits, lists, drop-downs and list views: the controls that hold a value,
// not a text of their own. A label names them; they tell their focus.
bool IsValueControl(ControlKind kind);

// The index in tmpl.controls of the label that names control `index`, or -1
// when none does. Labels with an empty text are values, not names. Above a
// control, a row of two or more labels is a row of column headings and is
// passed over for the label above it.
int LabelOf(const DialogTemplate& tmpl, size_t index);

// The index of the label just right of control `index` on its row (within
// a few dialog units), its unit ("ms"), or -1 when none is.
int UnitOf(const DialogTemplate& tmpl, size_t index);

}  // namespace dlg
