// The fonts a dialog is shown in: the template's font mapped to an installed
// one, its base units, and the size its texts are drawn at.
#pragma once

#include <QFont>
#include <QStyle>
#include <string>

#include "platform/dialog/dialog_template.h"
#include "platform/dialog/qt/dialog_units.h"

namespace dlg::qt {

// The font of windows that have no template of their own (message boxes),
// as the system draws them.
inline constexpr const char* kSystemDialogFontName = "MS Sans Serif";
inline constexpr int kSystemDialogFontSize = 8;

// An installed font of similar metrics: a proportional sans serif for
// "MS Sans Serif" and the like, a fixed-pitch one for Courier.
QFont MapTemplateFont(const std::string& name, int pointSize);

struct DialogFont {
    QFont font;         // what the controls draw their text in
    DialogUnits units;  // from the mapped template font at its own size
};

// Geometry comes from the mapped template font. Its texts are drawn in the
// same font, a little smaller where some control's text would otherwise be
// cut off (the template itself never changes).
DialogFont ChooseDialogFont(const DialogTemplate& tmpl, const QStyle& style);

// The smallest size ChooseDialogFont goes down to, as a share of the template's.
inline constexpr double kSmallestFontShare = 0.75;

}  // namespace dlg::qt
