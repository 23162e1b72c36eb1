#pragma once
// Screen-edge docking: the window tucks itself away at the top, left or right edge of the
// desktop when the pointer leaves it there, leaving a thin strip, and comes back when the
// pointer is over the part of it that stays visible. One step is a pure decision from one
// snapshot of the geometry; nothing is kept between steps, the window's position alone carries
// the docking state.
//
// Two units meet in the core step and are never converted into each other inside it: the
// pointer and the window's outer rectangle are pixels, the window's position and size and the
// screen's width are twips held in single precision. Each test compares one unit with a
// constant of that unit.
//
// On a desktop of several screens the edges are the outer edges of the whole desktop: the
// step works on the screen that holds the window, and an edge of that screen that touches
// another screen (where the window is) is no edge at all.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace wn::docking {

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

// Constants of the step.
constexpr int kEdgeMarginPixels = 4;  // top and left tests
constexpr float kRightMarginTwips = 4.f;  // right test: 4 twips, not 4 pixels
constexpr float kStripTwips = 40.f;  // what stays on the screen when tucked away
constexpr float kOverhangTwips = 10.f;  // how far beyond its edge a shown window sits

// One snapshot, relative to the origin of the screen that holds the window.
struct Snapshot {
    WindowState state = WindowState::Normal;
    // Pixels.
    int pointerX = 0, pointerY = 0;
    int rectLeft = 0, rectTop = 0, rectRight = 0, rectBottom = 0;  // right and bottom exclusive
    // Twips.
    float left = 0, top = 0, width = 0, height = 0;
    float screenWidth = 0;
    // Which of the screen's edges are edges of the desktop (not shared with another screen).
    bool topEdge = true, leftEdge = true, rightEdge = true;
};

// At most one move (of Left or of Top, in twips) and at most one Show.
struct Action {
    std::optional<float> newLeft;
    std::optional<float> newTop;
    bool show = false;

    bool none() const { return !newLeft && !newTop && !show; }
    bool operator==(const Action&) const = default;
};

// The pointer is over the window only strictly inside the rectangle: a pointer on the left or
// top border line counts as outside.
bool pointerOver(const Snapshot& s);

Action step(const Snapshot& s);

// --- The desktop: pixels, screen coordinates ----------------------------------------------

// The screen a window belongs to: the one holding the largest part of its frame, or, for a
// frame on no screen, the nearest one. -1 when there are no screens.
int homeScreen(const QRect& frame, const QList<QRect>& screens);

// The home screen of a frame and which of its edges are outer edges of the desktop where the
// window is (at the middle of the window's visible part along that edge).
struct Edges {
    QRect screen;
    bool top = false, left = false, right = false;
    bool operator==(const Edges&) const = default;
};
std::optional<Edges> edgesFor(const QRect& frame, const QList<QRect>& screens);

// One docking step on a desktop: the window's real frame, the pointer and the screens' rects,
// at the given twips per pixel. Gives the frame's new top-left, if it moves, and whether the
// window is shown. A tucked window always keeps at least one pixel row or column on its
// screen.
struct Move {
    std::optional<QPoint> to;
    bool show = false;
    bool operator==(const Move&) const = default;
};
Move decide(WindowState state, const QPoint& pointer, const QRect& frame, const QList<QRect>& screens,
            double twipsPerPixel);

// Whether a docking step could do anything for a window whose frame is here, wherever the
// pointer goes: true at an edge, tucked away, or shown docked; false for a window away from the
// edges (and a minimized or maximized one), where every step does nothing. The steps need only
// run while this holds; a move of the window asks again.
bool mayAct(WindowState state, const QRect& frame, const QList<QRect>& screens, double twipsPerPixel);

// --- Start position --------------------------------------------------------------------------

// Where the window's frame opens: centred on the screen (its available area) that holds the
// pointer, or at the remembered position moved as little as needed to be fully visible on the
// screen that holds most of it. A frame larger than the screen keeps its top-left corner (and
// so its title bar) on the screen.
QPoint startPosition(const QSize& frame, const QPoint& pointer, const QList<QRect>& available,
                     std::optional<QPoint> remembered = std::nullopt);

}  // namespace wn::docking
