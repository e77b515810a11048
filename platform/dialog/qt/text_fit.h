// Whether a control's text shows whole in the control: what a person would
// see cut off. Used to choose a dialog's font and by the layout tests.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStyle>

#include "platform/dialog/dialog_template.h"

namespace dlg::qt {

// A label high enough for two lines wraps its text, as a Windows static does.
bool LabelWraps(const QSize& box, const QFont& font);

// Pixels a control needs for its text beside what the style draws around it
// (check-box indicator, button frame and margin). Controls whose text is
// their content (edits, lists, combo boxes) always fit.
bool TextFits(ControlKind kind, const QString& text, const QSize& box, const QFont& font,
              const QStyle& style);

}  // namespace dlg::qt
