/*
 * Keeps the asked scale unless the window would overflow the screen; then it picks the largest
 * fitting multiple of 0.05, never below 1.
 */
#include "platform/scale_fit.h"

#include <algorithm>
#include <cmath>

namespace wn {

double fittingScale(QSize logical, QSize physical, double asked)
{
    if (asked <= 1.0 || logical.isEmpty() || physical.isEmpty())
        return asked;
    if (logical.width() * asked <= physical.width() && logical.height() * asked <= physical.height())
        return asked;
    const double fits =
        std::min(double(physical.width()) / logical.width(), double(physical.height()) / logical.height());
    // For a 1000x600 window on 1920x1080 at 2x, fits is 1.8, giving 1.8; the 1e-9 keeps 36.0 from
    // rounding down to 35.
    return std::max(1.0, std::floor(fits * 20.0 + 1e-9) / 20.0);
}

}  // namespace wn
