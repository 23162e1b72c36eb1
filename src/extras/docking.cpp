#include "extras/docking.h"

#include <algorithm>
#include <cmath>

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
        if (s.topEdge && s.top < 0.f) {
            a.newTop = -kOverhangTwips;
        } else if (s.leftEdge && s.left < 0.f) {
            a.newLeft = -kOverhangTwips;
        } else if (s.rightEdge && rightSide >= s.screenWidth) {
            a.newLeft = s.screenWidth - s.width + kOverhangTwips;
        } else {
            return a;
        }
        a.show = true;
        return a;
    }

    // Tuck a window away at the edge it was left at; the bottom edge is never handled.
    if (s.topEdge && s.rectTop <= kEdgeMarginPixels)
        a.newTop = kStripTwips - s.height;
    else if (s.leftEdge && s.rectLeft <= kEdgeMarginPixels)
        a.newLeft = kStripTwips - s.width;
    else if (s.rightEdge && s.screenWidth - kRightMarginTwips <= rightSide)
        a.newLeft = s.screenWidth - kStripTwips;
    return a;
}

namespace {

qint64 area(const QRect& r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// Squared distance from a rectangle to a point outside it (0 inside).
qint64 distance2(const QRect& r, const QPoint& p)
{
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

bool onAnyScreen(const QList<QRect>& screens, const QPoint& p)
{
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& r) { return r.contains(p); });
}

int screenAt(const QList<QRect>& screens, const QPoint& p)
{
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i].contains(p))
            return i;
    return -1;
}

}  // namespace

int homeScreen(const QRect& frame, const QList<QRect>& screens)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const qint64 a = area(screens[i].intersected(frame));
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    if (best >= 0)
        return best;
    qint64 bestDistance = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const qint64 d = distance2(screens[i], frame.center());
        if (best < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

std::optional<Edges> edgesFor(const QRect& frame, const QList<QRect>& screens)
{
    const int home = homeScreen(frame, screens);
    if (home < 0)
        return std::nullopt;
    Edges e;
    e.screen = screens[home];
    const QRect& s = e.screen;
    // The middle of the part of the window on its screen (of the frame pulled onto the
    // screen when none of it is there): that is where its edges are looked at.
    QRect visible = s.intersected(frame);
    if (visible.isEmpty())
        visible =
            QRect(QPoint(std::clamp(frame.left(), s.left(), s.right()), std::clamp(frame.top(), s.top(), s.bottom())),
                  QSize(1, 1));
    const QPoint mid = visible.center();
    e.top = !onAnyScreen(screens, QPoint(mid.x(), s.top() - 1));
    e.left = !onAnyScreen(screens, QPoint(s.left() - 1, mid.y()));
    e.right = !onAnyScreen(screens, QPoint(s.right() + 1, mid.y()));
    return e;
}

Move decide(WindowState state, const QPoint& pointer, const QRect& frame, const QList<QRect>& screens,
            double twipsPerPixel)
{
    Move m;
    const std::optional<Edges> edges = edgesFor(frame, screens);
    if (!edges || frame.isEmpty() || !(twipsPerPixel > 0.0))
        return m;
    const QRect& scr = edges->screen;
    const double tpp = twipsPerPixel;

    // The core step works relative to the home screen's top-left corner.
    const QPoint origin = scr.topLeft();
    const QRect r = frame.translated(-origin);
    const QPoint p = pointer - origin;

    Snapshot s;
    s.state = state;
    s.pointerX = p.x();
    s.pointerY = p.y();
    s.rectLeft = r.x();
    s.rectTop = r.y();
    s.rectRight = r.x() + r.width();
    s.rectBottom = r.y() + r.height();
    s.left = float(r.x() * tpp);
    s.top = float(r.y() * tpp);
    s.width = float(r.width() * tpp);
    s.height = float(r.height() * tpp);
    s.screenWidth = float(scr.width() * tpp);
    s.topEdge = edges->top;
    s.leftEdge = edges->left;
    s.rightEdge = edges->right;

    const Action a = step(s);
    m.show = a.show;
    if (!a.newLeft && !a.newTop)
        return m;
    int x = r.x(), y = r.y();
    if (a.newLeft)
        x = int(std::lround(double(*a.newLeft) / tpp));
    if (a.newTop)
        y = int(std::lround(double(*a.newTop) / tpp));
    // Never wholly off the screen: a strip of at least one pixel stays (a strip of 40 twips
    // can round to nothing at a coarse ratio).
    x = std::clamp(x, 1 - r.width(), scr.width() - 1);
    y = std::min(y, scr.height() - 1);
    y = std::max(y, 1 - r.height());
    m.to = QPoint(x, y) + origin;
    return m;
}

bool mayAct(WindowState state, const QRect& frame, const QList<QRect>& screens, double twipsPerPixel)
{
    // The pointer matters only as over the window or not: one point strictly inside, and the
    // frame's own corner, which counts as outside.
    for (const QPoint& pointer : {frame.center(), frame.topLeft()}) {
        const Move m = decide(state, pointer, frame, screens, twipsPerPixel);
        if (m.show || (m.to && *m.to != frame.topLeft()))
            return true;
    }
    return false;
}

QPoint startPosition(const QSize& frame, const QPoint& pointer, const QList<QRect>& available,
                     std::optional<QPoint> remembered)
{
    if (available.isEmpty())
        return remembered.value_or(QPoint(0, 0));
    // Fits the frame into a screen, moving it as little as needed; the top-left corner wins
    // when the frame is larger than the screen.
    const auto fit = [&](const QRect& s, QPoint at) {
        at.setX(std::max(s.left(), std::min(at.x(), s.x() + s.width() - frame.width())));
        at.setY(std::max(s.top(), std::min(at.y(), s.y() + s.height() - frame.height())));
        return at;
    };
    if (remembered) {
        const int home = homeScreen(QRect(*remembered, frame), available);
        return fit(available[home], *remembered);
    }
    int i = screenAt(available, pointer);
    if (i < 0)
        i = homeScreen(QRect(pointer, QSize(1, 1)), available);
    const QRect& s = available[i];
    const QPoint centred(s.x() + (s.width() - frame.width()) / 2, s.y() + (s.height() - frame.height()) / 2);
    return fit(s, centred);
}

}  // namespace wn::docking
