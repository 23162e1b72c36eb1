/*
 * Answers the Wi-Fi command family against a fixed list of simulated access points. A scan lists
 * every entry with a jittered signal strength. A join looks the SSID up in that list, compares the
 * password, and enqueues the connect messages at fixed offsets from sayAt_, recording pendingJoin
 * for the moment the address arrives. Soft AP, DHCP and address settings go to flash_; the joined
 * SSID and smart configuration go to run_. wifiModeChanged drops the auto-join, and while joined
 * also the station's links, once station mode is off.
 */
#include "sim/module.h"
#include "sim/module_internal.h"

#include <QList>

namespace wn {

// Wi-Fi commands: work mode, scanning, joining and leaving an access point, the
// module's own access point, DHCP, auto-connect, smart configuration and the
// addresses of both interfaces.

using namespace simdetail;

namespace {

const QByteArray kOfficeSsid = QByteArray::fromHex("b0ecb9abcad2cdf8c2e7");
// More neighbours, to fill a channel chart: Chinese names (GBK), crowded and empty channels, and
// a name with quotes and a comma, which the module lists unescaped.
const QByteArray kCafeSsid = QByteArray::fromHex("bfa7b7c8b9ddc3e2b7d157694669");  // 咖啡馆免费WiFi
const QByteArray kLabSsid = QByteArray::fromHex("cab5d1e9cad22d322e3447");  // 实验室-2.4G
const QByteArray kHotspotSsid = QByteArray::fromHex("d5c5b9a4b5c4cad6bbfac8c8b5e3");  // 张工的手机热点

// One simulated neighbour: ecn is the number printed in scans, rssi the base signal strength, and
// password the one a join must match.
struct AccessPoint {
    int ecn;
    QByteArray ssid;
    int rssi;
    const char* mac;
    int channel;
    const char* password;  // nullptr: we do not know it, every password fails
};

const QList<AccessPoint>& accessPoints()
{
    // The list is built once, on first use; its order is the scan order.
    static const QList<AccessPoint> aps = {
        {3, SimModule::kHomeSsid, -48, "02:4e:37:33:30:01", 6, SimModule::kHomePassword},
        {4, kOfficeSsid, -61, "02:4e:37:33:30:02", 1, SimModule::kOfficePassword},
        {0, "Guest", -72, "02:4e:37:33:30:03", 11, ""},
        {3, "HomeNet_5F", -83, "0a:1b:2c:3d:4e:5f", 3, nullptr},
        {2, "Printer-Direct", -89, "0a:1b:2c:3d:4e:60", 9, nullptr},
        {0, kCafeSsid, -67, "0a:1b:2c:3d:4e:61", 6, nullptr},
        {3, kLabSsid, -55, "0a:1b:2c:3d:4e:62", 11, nullptr},
        {4, kHotspotSsid, -77, "0a:1b:2c:3d:4e:63", 13, nullptr},
        {2, "Cafe \"Corner\", 2F", -93, "0a:1b:2c:3d:4e:64", 4, nullptr},
    };
    return aps;
}

}  // namespace

QByteArray SimModule::officeSsidGbk()
{
    return kOfficeSsid;
}

bool SimModule::wifiCommand(const Command& c)
{
    const QByteArray& name = c.name;
    const Params& p = c.p;
    [[maybe_unused]] const bool exec = c.exec, query = c.query, test = c.test, set = c.set;
    [[maybe_unused]] int a = 0, b = 0;

    if (name == "+CWLAP" && exec) {
        cmdScan(c.now);
    } else if (name == "+CWJAP") {
        if (query)
            ok(joined() ? "+CWJAP:" + quoted(run_.joinedSsid) + "\r\n" : QByteArray("No AP\r\n"));
        else if (set)
            cmdJoin(p, c.now);
        else
            error();
    } else if (name == "+CWQAP" && exec) {
        // Leaving cancels any pending auto-join and closes every link; WIFI DISCONNECT follows OK
        // only if a network was joined.
        cancelAutoJoin();
        QByteArray text;
        const bool was = joined();
        closeAllLinks(text);
        run_.joinedSsid.clear();
        ok(text);
        if (was)
            say("WIFI DISCONNECT\r\n");
    } else if (name == "+CWSAP") {
        if (query) {
            // The soft AP settings are shown only while soft AP mode is on.
            if (!softApMode())
                error();
            else
                ok("+CWSAP:" + quoted(flash_.apSsid) + "," + quoted(flash_.apPassword) + "," + num(flash_.apChannel)
                   + "," + num(flash_.apEcn) + "\r\n");
        } else if (set) {
            cmdSoftAp(p);
        } else {
            error();
        }
    } else if (name == "+CWLIF" && exec) {
        // One phone sits on the module's own network whenever it is up.
        ok(softApMode() ? QByteArray("+CWLIF:192.168.4.2,02:4e:37:33:30:c2\r\n") : QByteArray());
    } else if (name == "+CWDHCP") {
        if (query)
            ok("+CWDHCP:" + num(flash_.dhcpMask) + "\r\n");
        else if (set && p.size() == 2 && intParam(p[0], a, 0, 2) && intParam(p[1], b, 0, 1)) {
            // Mode 0 maps to bit 1, mode 1 to bit 2, and mode 2 to both bits; b sets or clears
            // them. For example, mask 3 with a=0 and b=0 becomes 2.
            const int bits = a == 0 ? 1 : a == 1 ? 2 : 3;
            flash_.dhcpMask = b ? (flash_.dhcpMask | bits) : (flash_.dhcpMask & ~bits);
            ok();
        } else
            error();
    } else if (name == "+CWSMARTSTART" && set && p.size() == 1 && intParam(p[0], a, 0, 2)) {
        // The mode value is range-checked but not stored.
        run_.smartConfig = true;
        ok();
    } else if (name == "+CWSMARTSTOP" && exec) {
        run_.smartConfig = false;
        ok();
    } else if (name == "+CIFSR" && exec) {
        say(addressText() + "\r\nOK\r\n", true);
    } else {
        return false;
    }
    return true;
}

void SimModule::wifiModeChanged()
{
    // Leaving station mode stops the auto-join and, if joined, closes all links without printing
    // and forgets the SSID.
    if (!stationMode())
        cancelAutoJoin();
    if (!stationMode() && joined()) {
        QByteArray closed;
        closeAllLinks(closed);
        run_.joinedSsid.clear();
    }
}

void SimModule::cmdScan(qint64 now)
{
    Q_UNUSED(now);
    if (!stationMode()) {
        error();
        return;
    }
    QByteArray text;
    for (const AccessPoint& ap : accessPoints()) {
        // Each scan moves rssi by up to ±3, so -48 shows as -51 to -45.
        text += "+CWLAP:(" + num(ap.ecn) + "," + quoted(ap.ssid) + "," + num(ap.rssi + randRange(-3, 3)) + ","
            + quoted(ap.mac) + "," + num(ap.channel) + ")\r\n";
    }
    // The scan result is due kScanTime ms later, and the module stays busy until then.
    sayAt_ += kScanTime;
    say(text + "\r\nOK\r\n", true);
    busyUntil_ = sayAt_;
}

void SimModule::cmdJoin(const Params& p, qint64 now)
{
    Q_UNUSED(now);
    QByteArray ssid, password, bssid;
    // The SSID must be 1 to 32 characters, the password 0 to 64, and the optional BSSID exactly
    // 17; the BSSID plays no part in matching.
    if (!stationMode() || p.size() < 2 || p.size() > 3 || !strParam(p[0], ssid, 1, 32)
        || !strParam(p[1], password, 0, 64) || (p.size() == 3 && !strParam(p[2], bssid, 17, 17))) {
        error();
        return;
    }
    cancelAutoJoin();
    // Joining while already joined first drops the current network and prints its close messages.
    if (joined()) {
        QByteArray text;
        closeAllLinks(text);
        run_.joinedSsid.clear();
        say(text + "WIFI DISCONNECT\r\n");
    }
    const qint64 start = sayAt_;
    const AccessPoint* found = nullptr;
    // The loop does not stop at the first match, so if two entries share an SSID the last one
    // wins.
    for (const AccessPoint& ap : accessPoints()) {
        if (ap.ssid == ssid)
            found = &ap;
    }
    // Entries with a null password never match, while an entry with an empty password matches an
    // empty one.
    if (found && found->password && password == found->password) {
        // From start, WIFI CONNECTED is due at +1200 ms, WIFI GOT IP at +1800 ms and OK at +1850
        // ms; pendingJoin records the GOT IP time.
        enqueue(start + kJoinConnected, "WIFI CONNECTED\r\n");
        enqueue(start + kJoinGotIp, "WIFI GOT IP\r\n");
        run_.pendingJoin = {true, ssid, start + kJoinGotIp};
        sayAt_ = start + kJoinOk;
        ok();
    } else {
        // A known SSID with the wrong password fails with code 2 after 2500 ms; an unknown SSID
        // fails with code 3 after 3000 ms.
        sayAt_ = start + (found ? kJoinWrongPassword : kJoinNotFound);
        say(found ? "+CWJAP:2\r\n\r\nFAIL\r\n" : "+CWJAP:3\r\n\r\nFAIL\r\n");
    }
    busyUntil_ = sayAt_;
}

void SimModule::cmdSoftAp(const Params& p)
{
    QByteArray ssid, password;
    int channel = 0, ecn = 0, extra = 0;
    // This needs soft AP mode, 4 to 6 parameters, channel 1..13, ecn 0..4 except 1, and a password
    // of at least 8 characters unless ecn is 0. The fifth and sixth values are checked, but only
    // channel, ecn, SSID and password are stored.
    bool valid = softApMode() && p.size() >= 4 && p.size() <= 6 && strParam(p[0], ssid, 1, 32)
        && strParam(p[1], password, 0, 64) && intParam(p[2], channel, 1, 13) && intParam(p[3], ecn, 0, 4) && ecn != 1
        && (ecn == 0 || password.size() >= 8);
    if (valid && p.size() >= 5)
        valid = intParam(p[4], extra, 1, 4);
    if (valid && p.size() == 6)
        valid = intParam(p[5], extra, 0, 1);
    if (!valid) {
        error();
        return;
    }
    flash_.apSsid = ssid;
    // An open network stores an empty password.
    flash_.apPassword = ecn == 0 ? QByteArray() : password;
    flash_.apChannel = channel;
    flash_.apEcn = ecn;
    ok();
}

}  // namespace wn
