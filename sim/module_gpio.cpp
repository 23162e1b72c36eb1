/*
 * Answers the GPIO command family. Pin writes store a 0/1 level in gpio_, pin reads answer with
 * the stored level, and the ADC read gives a noisy value near mid-scale; a false return means the
 * command did not match.
 */
#include "sim/module.h"
#include "sim/module_internal.h"

#include <algorithm>
#include <iterator>

namespace wn {

// GPIO commands: write and read the pins, read the ADC.

using namespace simdetail;

namespace {

// The range check 0..16 in gpioCommand is followed by a lookup in this list, so pins 6 to 11 are
// refused.
constexpr int kValidPins[] = {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16};

bool validPin(int pin)
{
    return std::find(std::begin(kValidPins), std::end(kValidPins), pin) != std::end(kValidPins);
}

}  // namespace

bool SimModule::gpioCommand(const Command& c)
{
    const QByteArray& name = c.name;
    const Params& p = c.p;
    [[maybe_unused]] const bool exec = c.exec, query = c.query, test = c.test, set = c.set;
    [[maybe_unused]] int a = 0, b = 0;

    if (name == "+CIOWRITE" && set && p.size() == 2 && intParam(p[0], a, 0, 16) && validPin(a)
        && intParam(p[1], b, 0, 1)) {
        // Only the stored level changes; a later CIOREAD of the same pin returns b.
        gpio_[a] = b;
        ok();
    } else if (name == "+CIOREAD" && set && p.size() == 1 && intParam(p[0], a, 0, 16) && validPin(a)) {
        ok("+CIOREAD:" + num(gpio_[a]) + "\r\n");
    } else if (name == "+CIOADC" && exec) {
        // The value is 512 plus noise of up to ±40, clamped to 0..1024.
        ok("+CIOADC:" + num(qBound(0, 512 + randRange(-40, 40), 1024)) + "\r\n");
    } else {
        return false;
    }
    return true;
}

}  // namespace wn
