/*
 * Tries four spots touching each window already shown, in the order of the list, and takes the
 * first that is free and wholly on the screen.
 */
#include "platform/dialog/qt/window_placement.h"

#include <algorithm>

namespace dlg::qt {

namespace {

bool CoversAny(const QRect& place, const std::vector<QRect>& shown) {
    return std::any_of(shown.begin(), shown.end(),
                       [&](const QRect& other) { return place.intersects(other); });
}

// `start` moved along the free axis as little as needed to lie on the screen.
int Clamp(int start, int length, int low, int high) {
    // With a range of 0 to 1000, a start of 900 and a length of 300 give 700. A length greater
    // than the range gives `low`, so the window's top or left edge stays on the screen.
    return std::max(low, std::min(start, high - length));
}

}  // namespace

QRect PlaceUncovering(const QRect& wanted, const std::vector<QRect>& shown, const QRect& screen) {
    if (!CoversAny(wanted, shown)) return wanted;
    const int w = wanted.width(), h = wanted.height();
    // QRect's right() and bottom() are the last pixels inside, so adding 1 gives the exclusive end
    // that Clamp expects.
    const int x = Clamp(wanted.x(), w, screen.left(), screen.right() + 1);
    const int y = Clamp(wanted.y(), h, screen.top(), screen.bottom() + 1);
    for (const QRect& other : shown) {
        const QRect candidates[] = {
            {x, other.bottom() + 1, w, h},  // below
            {other.right() + 1, y, w, h},   // right
            {x, other.top() - h, w, h},     // above
            {other.left() - w, y, w, h},    // left
        };
        for (const QRect& place : candidates) {
            if (screen.contains(place) && !CoversAny(place, shown)) return place;
        }
    }
    return wanted;
}

}  // namespace dlg::qt
