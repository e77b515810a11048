// Where a top-level dialog window appears on the screen.
#pragma once

#include <QRect>
#include <vector>

namespace dlg::qt {

// `wanted` when it covers none of `shown`; otherwise the first place beside
// one of them (below, right, above, left: the window's centre kept as near
// the wanted one as the screen allows) that is on `screen` and covers none
// of them. `wanted` again when the screen has no such place.
QRect PlaceUncovering(const QRect& wanted, const std::vector<QRect>& shown, const QRect& screen);

}  // namespace dlg::qt
