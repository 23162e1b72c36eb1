#pragma once
class QWidget;

namespace wn {

// How a widget covers all of its area when it paints.
enum class Covers {
    Fill,  // it fills its background with its palette's colour (the one a style sheet gave it)
    Paint,  // its own painting covers every pixel
};

// Marks a widget that covers all of its area as opaque, so that repainting it does not first
// repaint the widgets behind it (the panels, the page, the tabs). Applying a style sheet clears
// the mark on every widget it reaches, so the mark is set again after each.
void keepOpaque(QWidget* widget, Covers how);

}  // namespace wn
