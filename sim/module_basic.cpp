/*
 * Answers the basic command family of the simulated module. Each branch matches a command name and
 * its form (exec, query or set), replies through ok, error or say, and may change flash_ or run_
 * or schedule a reboot. A false return tells the caller the command is not one of these. Answers
 * are timed from sayAt_, the moment the next reply is due, and reboot starts from that moment too.
 */
#include "sim/module.h"
#include "sim/module_internal.h"

#include <algorithm>
#include <iterator>

namespace wn {

// Basic commands: reset, restore, version, sleep, the UART rate, the addresses
// and MAC addresses of the two interfaces, the watchdog and the heap.

using namespace simdetail;

bool SimModule::basicCommand(const Command& c)
{
    const QByteArray& name = c.name;
    const Params& p = c.p;
    [[maybe_unused]] const bool exec = c.exec, query = c.query, test = c.test, set = c.set;
    [[maybe_unused]] int a = 0, b = 0;

    // OK is sent first so it is due at sayAt_, ahead of the boot banner that comes
    // kBootBannerDelay ms later.
    if (name == "+RST" && exec) {
        ok();
        reboot(sayAt_, sayAt_ + kBootBannerDelay);
    } else if (name == "+RESTORE" && exec) {
        ok();
        // Flash goes back to defaults before the reboot, so the module comes up again with the
        // default settings.
        resetToDefaults();
        reboot(sayAt_, sayAt_ + kBootBannerDelay);
    } else if (name == "+GMR" && exec) {
        say("AT version:2.1.0.0(wn7330)\r\n"
            "firmware:WN7330 simulated module 1.0\r\n"
            "build:2026-12-13\r\n"
            "\r\nOK\r\n",
            true);
    } else if (name == "+GSLP" && set && p.size() == 1 && intParam(p[0], a, 0, 999999999)) {
        ok();
        // Zero or any value above kMaxSleepMs gives the longest sleep; for example a=5000 sleeps
        // 5000 ms and a=0 sleeps kMaxSleepMs.
        const qint64 sleep = (a == 0 || a > kMaxSleepMs) ? kMaxSleepMs : a;
        reboot(sayAt_, sayAt_ + sleep);
    } else if (name == "+CIPAP" || name == "+CIPSTA") {
        const bool ap = name == "+CIPAP";
        if (query) {
            QByteArray ip =
                ap ? flash_.apIp : (flash_.staStaticIp.isEmpty() ? QByteArray("192.168.1.105") : flash_.staStaticIp);
            if (!ap && !joined() && flash_.staStaticIp.isEmpty())
                ip = "0.0.0.0";
            ok(name + ":" + quoted(ip) + "\r\n");
        } else if (set && !p.isEmpty() && p.size() <= 3
                   && std::all_of(p.begin(), p.end(), [](const Param& x) { return x.quoted && isIpv4(x.value); })) {
            (ap ? flash_.apIp : flash_.staStaticIp) = p[0].value;
            ok();
        } else {
            error();
        }
    } else if (name == "+CIPAPMAC" || name == "+CIPSTAMAC") {
        const bool ap = name == "+CIPAPMAC";
        if (query)
            ok(name + ":" + quoted(ap ? flash_.apMac : flash_.staMac) + "\r\n");
        else if (set && p.size() == 1 && p[0].quoted && isUnicastMac(p[0].value)) {
            (ap ? flash_.apMac : flash_.staMac) = p[0].value.toLower();
            ok();
        } else
            error();
    } else if ((name == "+CSYSWDTENABLE" || name == "+CSYSWDTDISABLE") && exec) {
        run_.watchdog = name == "+CSYSWDTENABLE";
        ok();
    } else if (name == "+CSYSWDTCLEAR" && exec) {
        ok();
    } else if (name == "+CSYSHEAP" && exec) {
        // The reported heap drops by 1200 for each open link; with two links it is 38000 - 2400
        // plus the random part, roughly 35600 to 36500.
        ok("+CSYSHEAP:" + num(38000 + randRange(0, 900) - 1200 * openLinkCount()) + "\r\n");
    } else {
        return false;
    }
    return true;
}

bool SimModule::refuseBaud(int value)
{
    // Returns true after sending error, so the caller stops; returns false when the rate is in
    // this list.
    static const int rates[] = {9600, 19200, 38400, 57600, 74880, 115200, 230400, 460800, 921600};
    if (std::find(std::begin(rates), std::end(rates), value) != std::end(rates))
        return false;
    error();
    return true;
}

}  // namespace wn
