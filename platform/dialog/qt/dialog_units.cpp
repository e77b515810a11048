/*
 * Measures a font for the pixel base units that template coordinates are scaled by.
 */
#include "platform/dialog/qt/dialog_units.h"

#include <QFontMetrics>

namespace dlg::qt {

DialogUnits BaseUnits(const QFont& font) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    QFontMetrics metrics(font);
    // A width of 330 gives 330 / 26 = 12, then 13 / 2 = 6.
    DialogUnits units;
    // (width / 26 + 1) / 2: the width of 52 letters over 52, rounded.
    units.baseX = std::max(1, (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2);
    units.baseY = std::max(1, metrics.height());
    return units;
}

}  // namespace dlg::qt
