#pragma once
// The form has a fixed size. At the scale a desktop asks for (200 % on a 1920x1080 screen) it
// can be larger than the screen, leaving buttons off screen: then it is shown at the largest
// scale at which it fits instead, text and controls together.
#include <QSize>

namespace wn {

// The scale to use for a window of `logical` size (frame included) on a screen area of
// `physical` pixels when `asked` is what the desktop asks for. Never above `asked`, never below
// 1 (at 1x nothing changes), in steps of 0.05.
double fittingScale(QSize logical, QSize physical, double asked);

}  // namespace wn
