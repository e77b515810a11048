// Dialog units to pixels through a font's base units, the way Windows maps
// a dialog template onto the screen.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "platform/dialog/dialog_template.h"

namespace dlg::qt {

struct DialogUnits {
    int baseX = 6;   // average character width, pixels
    int baseY = 13;  // character height, pixels

    // Horizontal units are quarters of baseX, vertical ones eighths of baseY.
    int X(int units) const { return (units * baseX + 2) / 4; }
    int Y(int units) const { return (units * baseY + 4) / 8; }
    QSize Size(int cx, int cy) const { return {X(cx), Y(cy)}; }
    QRect Rect(const ControlTemplate& control) const {
        return {X(control.x), Y(control.y), X(control.cx), Y(control.cy)};
    }
};

// Base units of a font: the average width of the 52 Latin letters, rounded,
// and the font's height.
DialogUnits BaseUnits(const QFont& font);

}  // namespace dlg::qt
