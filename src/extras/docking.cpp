#include "extras/docking.h"

namespace wn::docking {

bool pointerOver(const Snapshot& s)
{
    return s.rectLeft < s.pointerX && s.pointerX < s.rectRight && s.rectTop < s.pointerY && s.pointerY < s.rectBottom;
}

Action step(const Snapshot& s)
{
    Action a;
    // A minimized or maximized window is never moved.
    if (s.state != WindowState::Normal)
        return a;

    // The sums are taken in single precision on purpose: the edge tests are defined on
    // single-precision twips, and a double sum could land on the other side of a margin.
    const float rightSide = s.left + s.width;

    if (pointerOver(s)) {
        // Bring a tucked-away or overhanging window back, the top edge first.
        if (s.top < 0.f) {
            a.newTop = -kOverhangTwips;
        } else if (s.left < 0.f) {
            a.newLeft = -kOverhangTwips;
        } else if (rightSide >= s.screenWidth) {
            a.newLeft = s.screenWidth - s.width + kOverhangTwips;
        } else {
            return a;
        }
        a.show = true;
        return a;
    }

    // Tuck a window away at the edge it was left at; the bottom edge is never handled.
    if (s.rectTop <= kEdgeMarginPixels)
        a.newTop = kStripTwips - s.height;
    else if (s.rectLeft <= kEdgeMarginPixels)
        a.newLeft = kStripTwips - s.width;
    else if (s.screenWidth - kRightMarginTwips <= rightSide)
        a.newLeft = s.screenWidth - kStripTwips;
    return a;
}

}  // namespace wn::docking
