#pragma once
// Screen-edge docking: the window tucks itself away at the top, left or right edge of the
// screen when the pointer leaves it there, leaving a thin strip, and comes back when the
// pointer touches the strip. One step is a pure decision from one snapshot of the geometry;
// nothing is kept between steps, the window's position alone carries the docking state.
//
// Two units meet here and are never converted into each other inside the decision: the
// pointer and the window's outer rectangle are screen pixels, the window's position and size
// and the screen width are twips held in single precision. Each test compares one unit with
// a constant of that unit.
#include <optional>

namespace wn::docking {

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

// Constants of the step.
constexpr int kEdgeMarginPixels = 4;      // top and left tests
constexpr float kRightMarginTwips = 4.f;  // right test: 4 twips, not 4 pixels
constexpr float kStripTwips = 40.f;       // what stays on the screen when tucked away
constexpr float kOverhangTwips = 10.f;    // how far beyond its edge a shown window sits

struct Snapshot {
    WindowState state = WindowState::Normal;
    // Pixels, screen coordinates.
    int pointerX = 0, pointerY = 0;
    int rectLeft = 0, rectTop = 0, rectRight = 0, rectBottom = 0;  // right and bottom exclusive
    // Twips.
    float left = 0, top = 0, width = 0, height = 0;
    float screenWidth = 0;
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

}  // namespace wn::docking
