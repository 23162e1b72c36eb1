#include "sim/module.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace {

// Output the module may hold at once; beyond this new answers are lost, the
// way a real UART buffer overflows when nobody drains it.
constexpr qint64 kMaxQueuedBytes = 256 * 1024;

// Timings of the slow operations, in milliseconds.
constexpr qint64 kBootBannerDelay = 300;
constexpr qint64 kReadyAfterNoise = 60;
constexpr qint64 kJoinConnected = 1200;
constexpr qint64 kJoinGotIp = 1800;
constexpr qint64 kJoinOk = 1850;
constexpr qint64 kJoinWrongPassword = 2500;
constexpr qint64 kJoinNotFound = 3000;
constexpr qint64 kScanTime = 400;
constexpr qint64 kPingTimeout = 1000;

const QByteArray kOfficeSsid = QByteArray::fromHex("b0ecb9abcad2cdf8c2e7");

struct AccessPoint {
    int ecn;
    QByteArray ssid;
    int rssi;
    const char* mac;
    int channel;
    const char* password; // nullptr: we do not know it, every password fails
};

const QList<AccessPoint>& accessPoints()
{
    static const QList<AccessPoint> aps = {
        {3, SimModule::kHomeSsid, -48, "02:4e:37:33:30:01", 6, SimModule::kHomePassword},
        {4, kOfficeSsid, -61, "02:4e:37:33:30:02", 1, SimModule::kOfficePassword},
        {0, "Guest", -72, "02:4e:37:33:30:03", 11, ""},
        {3, "HomeNet_5F", -83, "0a:1b:2c:3d:4e:5f", 3, nullptr},
        {2, "Printer-Direct", -89, "0a:1b:2c:3d:4e:60", 9, nullptr},
    };
    return aps;
}

constexpr int kValidPins[] = {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16};

bool validPin(int pin)
{
    return std::find(std::begin(kValidPins), std::end(kValidPins), pin) != std::end(kValidPins);
}

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray quoted(const QByteArray& s)
{
    return '"' + s + '"';
}

} // namespace

QByteArray SimModule::officeSsidGbk()
{
    return kOfficeSsid;
}

SimModule::SimModule(quint32 seed)
    : m_rng(seed ? seed : 0x9e3779b9u)
{
    resetToDefaults();
}

void SimModule::resetToDefaults()
{
    m_wifiMode = 3;
    m_autoConnect = true;
    m_savedSsid.clear();
    m_apSsid = "WN7330_SIM";
    m_apPassword.clear();
    m_apChannel = 6;
    m_apEcn = 0;
    m_baud = 115200;
    m_apIp = "192.168.4.1";
    m_staStaticIp.clear();
    m_apMac = "02:4e:37:33:30:aa";
    m_staMac = "02:4e:37:33:30:bb";
    m_dhcpMask = 3;

    m_echo = true;
    m_joinedSsid.clear();
    m_pendingJoin = {};
    m_mux = false;
    m_transparentMode = false;
    m_serverOn = false;
    m_serverPort = 333;
    m_serverTimeout = 180;
    m_links = {};
    m_hadLink = false;
    m_watchdog = true;
    m_smartConfig = false;
    for (int pin = 0; pin < int(m_gpio.size()); ++pin)
        m_gpio[pin] = (pin == 15 || pin == 16) ? 0 : 1; // pull-ups except the boot-strap pins
}

quint32 SimModule::rand()
{
    // xorshift32: tiny, and the sequence only depends on the seed.
    quint32 x = m_rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_rng = x;
    return x;
}

// ---------------------------------------------------------------- output queue

void SimModule::enqueue(qint64 due, const QByteArray& bytes, bool autoJoin)
{
    if (bytes.isEmpty() || m_queuedBytes + bytes.size() > kMaxQueuedBytes)
        return;
    // Stable insert: after every piece due at the same time or earlier.
    auto it = std::upper_bound(m_queue.begin(), m_queue.end(), due,
                               [](qint64 d, const Piece& p) { return d < p.due; });
    m_queue.insert(it, Piece{due, bytes, autoJoin});
    m_queuedBytes += bytes.size();
}

void SimModule::say(const QByteArray& text, bool inPieces)
{
    if (!inPieces) {
        enqueue(m_sayAt, text);
        return;
    }
    // Long answers leave the UART in bursts; the host must cope with lines
    // split anywhere.
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype len = qMin<qsizetype>(randRange(12, 48), text.size() - pos);
        enqueue(m_sayAt, text.mid(pos, len));
        pos += len;
        if (pos < text.size())
            m_sayAt += randRange(5, 20);
    }
}

void SimModule::dropQueuedAfter(qint64 due)
{
    auto it = std::upper_bound(m_queue.begin(), m_queue.end(), due,
                               [](qint64 d, const Piece& p) { return d < p.due; });
    for (auto j = it; j != m_queue.end(); ++j)
        m_queuedBytes -= j->bytes.size();
    m_queue.erase(it, m_queue.end());
}

QByteArray SimModule::takeOutput(qint64 nowMs)
{
    m_now = qMax(m_now, nowMs);
    advance(m_now);
    QByteArray out;
    qsizetype n = 0;
    while (n < m_queue.size() && m_queue[n].due <= m_now) {
        out += m_queue[n].bytes;
        m_queuedBytes -= m_queue[n].bytes.size();
        ++n;
    }
    m_queue.remove(0, n);
    return out;
}

qint64 SimModule::nextDueMs() const
{
    return m_queue.isEmpty() ? -1 : m_queue.first().due;
}

// ---------------------------------------------------------------- time

void SimModule::advance(qint64 now)
{
    if (m_pendingJoin.active && now >= m_pendingJoin.gotIpAt) {
        m_joinedSsid = m_pendingJoin.ssid;
        m_savedSsid = m_pendingJoin.ssid;
        m_hadLink = false;
        m_pendingJoin = {};
    }
}

void SimModule::reboot(qint64 at, qint64 bannerAt)
{
    // Whatever was still to come dies with the old firmware run.
    dropQueuedAfter(at);
    m_echo = true;
    m_joinedSsid.clear();
    m_pendingJoin = {};
    m_mux = false;
    m_transparentMode = false;
    m_serverOn = false;
    m_serverTimeout = 180;
    m_links = {};
    m_hadLink = false;
    m_smartConfig = false;
    m_input = Input::Command;
    m_line.clear();
    m_lineOverflow = false;
    m_swallowLf = false;

    // The boot ROM talks at another baud rate, so the host sees noise first.
    QByteArray noise("\r\n");
    for (int i = 0; i < 24; ++i)
        noise += char(0x80 | (rand() & 0x7f));
    noise += "\r\nwn7330 boot 2.1 cause:2 flash:dio image:1 len 36112\r\n";
    enqueue(bannerAt, noise);
    const qint64 readyAt = bannerAt + kReadyAfterNoise;
    enqueue(readyAt, "\r\nready\r\n");
    m_deafUntil = readyAt;
    m_busyUntil = 0;
    m_tail = readyAt;

    // With auto-connect on, the module rejoins the last network by itself,
    // answering commands meanwhile.
    if (m_autoConnect && stationMode() && !m_savedSsid.isEmpty()) {
        enqueue(readyAt + 600, "WIFI CONNECTED\r\n", true);
        enqueue(readyAt + 1100, "WIFI GOT IP\r\n", true);
        m_pendingJoin = {true, m_savedSsid, readyAt + 1100};
    }
}

void SimModule::cancelAutoJoin()
{
    if (!m_pendingJoin.active)
        return;
    m_pendingJoin = {};
    for (qsizetype i = m_queue.size() - 1; i >= 0; --i) {
        if (m_queue[i].autoJoin) {
            m_queuedBytes -= m_queue[i].bytes.size();
            m_queue.remove(i);
        }
    }
}

// ---------------------------------------------------------------- input

void SimModule::feed(const QByteArray& bytes, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, m_now);
    m_now = now;
    advance(now);
    if (bytes.isEmpty() || now < m_deafUntil)
        return;

    // The escape sequence: "+++" on its own, with quiet time around it.
    if (bytes == "+++" && m_input != Input::SendData) {
        if (m_input == Input::Transparent)
            m_input = Input::Command;
        m_swallowLf = false;
        return; // outside transparent mode the module ignores it
    }

    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (now < m_deafUntil)
            return; // a command just put the module to sleep or reboot
        switch (m_input) {
        case Input::Transparent:
            // Everything goes out on the link until the escape sequence.
            m_swallowLf = false;
            pos = size;
            break;
        case Input::SendData: {
            if (m_swallowLf && data[pos] == '\n') {
                // The LF of the CR LF that ended the AT+CIPSEND line.
                m_swallowLf = false;
                ++pos;
                break;
            }
            m_swallowLf = false;
            const qsizetype take = qMin<qsizetype>(m_sendRemaining, size - pos);
            pos += take;
            m_sendRemaining -= int(take);
            if (m_sendRemaining == 0) {
                m_input = Input::Command;
                m_sayAt = cursor(now);
                say("\r\nRecv " + num(m_sendTotal) + " bytes\r\n\r\nSEND OK\r\n");
                m_tail = m_sayAt;
            }
            break;
        }
        case Input::Command:
            consumeCommandBytes(data, size, pos, now);
            break;
        }
    }
}

void SimModule::consumeCommandBytes(const char* data, qsizetype size, qsizetype& pos, qint64 now)
{
    while (pos < size) {
        const char c = data[pos];
        if (c == '\n' && m_swallowLf) {
            m_swallowLf = false;
            ++pos;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++pos;
            m_swallowLf = (c == '\r');
            finishLine(now);
            return; // the command may have changed how the next bytes are read
        }
        m_swallowLf = false;
        // Copy the run up to the next line end in one go.
        qsizetype end = pos;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        const qsizetype room = qMax<qsizetype>(0, kMaxLine - m_line.size());
        const qsizetype run = end - pos;
        if (run > room)
            m_lineOverflow = true;
        m_line.append(data + pos, qMin(run, room));
        pos = end;
    }
}

void SimModule::finishLine(qint64 now)
{
    const QByteArray line = m_line;
    const bool overflow = m_lineOverflow;
    m_line.clear();
    m_lineOverflow = false;

    if (overflow) {
        m_sayAt = cursor(now);
        error();
        m_tail = m_sayAt;
        return;
    }
    if (line.isEmpty())
        return;
    if (now < m_busyUntil) {
        enqueue(now, (m_echo ? line + "\r\n" : QByteArray()) + "busy p...\r\n");
        return;
    }
    m_sayAt = cursor(now);
    execute(line, now);
    m_tail = qMax(m_tail, m_sayAt);
}

// ---------------------------------------------------------------- parsing

bool SimModule::parseParams(const QByteArray& text, Params& out) const
{
    out.clear();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        Param p;
        if (i < n && text[i] == '"') {
            p.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = text[i++];
                if (c == '\\' && i < n) {
                    p.value += text[i++]; // \" \\ \, escape the next byte
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    p.value += c;
                }
            }
            if (!closed)
                return false;
            if (i < n && text[i] != ',')
                return false; // junk after the closing quote
        } else {
            while (i < n && text[i] != ',') {
                if (text[i] == '"')
                    return false;
                p.value += text[i++];
            }
        }
        out.append(p);
        if (out.size() > 16)
            return false;
        if (i >= n)
            return true;
        ++i; // the comma
    }
}

bool SimModule::intParam(const Param& p, int& out, int min, int max)
{
    if (p.quoted || p.value.isEmpty() || p.value.size() > 9)
        return false;
    int v = 0;
    for (char c : p.value) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < min || v > max)
        return false;
    out = v;
    return true;
}

bool SimModule::strParam(const Param& p, QByteArray& out, int minLen, int maxLen)
{
    if (!p.quoted || p.value.size() < minLen || p.value.size() > maxLen)
        return false;
    out = p.value;
    return true;
}

bool SimModule::isIpv4(const QByteArray& s)
{
    const QList<QByteArray> parts = s.split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray& part : parts) {
        int v = 0;
        if (!intParam(Param{false, part}, v, 0, 255) || part.size() > 3)
            return false;
    }
    return true;
}

bool SimModule::isUnicastMac(const QByteArray& s)
{
    const QList<QByteArray> parts = s.split(':');
    if (parts.size() != 6)
        return false;
    for (const QByteArray& part : parts) {
        if (part.size() != 2 || !std::isxdigit(uchar(part[0])) || !std::isxdigit(uchar(part[1])))
            return false;
    }
    return (parts[0].toInt(nullptr, 16) & 1) == 0; // a multicast address cannot be set
}

// ---------------------------------------------------------------- state queries

int SimModule::openLinkCount() const
{
    return int(std::count_if(m_links.begin(), m_links.end(), [](const Link& l) { return l.open; }));
}

void SimModule::closeAllLinks(QByteArray& text)
{
    for (int id = 0; id < int(m_links.size()); ++id) {
        if (!m_links[id].open)
            continue;
        m_links[id].open = false;
        m_hadLink = true;
        text += (m_mux ? num(id) + "," : QByteArray()) + "CLOSED\r\n";
    }
}

QByteArray SimModule::resolve(const QByteArray& host) const
{
    if (isIpv4(host))
        return host;
    // Names resolve to a stable documentation address.
    quint32 h = 2166136261u;
    for (char c : host)
        h = (h ^ uchar(c)) * 16777619u;
    return "203.0.113." + num(1 + h % 254);
}

QByteArray SimModule::statusText() const
{
    int status = 5;
    if (joined())
        status = openLinkCount() > 0 ? 3 : (m_hadLink ? 4 : 2);
    QByteArray text = "STATUS:" + num(status) + "\r\n";
    for (int id = 0; id < int(m_links.size()); ++id) {
        const Link& l = m_links[id];
        if (!l.open)
            continue;
        text += "+CIPSTATUS:" + num(id) + "," + quoted(l.type) + "," + quoted(resolve(l.host)) + ","
                + num(l.remotePort) + "," + num(l.localPort) + "," + (l.fromServer ? "1" : "0") + "\r\n";
    }
    return text;
}

QByteArray SimModule::addressText() const
{
    QByteArray text;
    if (softApMode()) {
        text += "+CIFSR:APIP," + quoted(m_apIp) + "\r\n";
        text += "+CIFSR:APMAC," + quoted(m_apMac) + "\r\n";
    }
    if (stationMode()) {
        QByteArray ip = "0.0.0.0";
        if (joined())
            ip = m_staStaticIp.isEmpty() ? QByteArray("192.168.1.105") : m_staStaticIp;
        text += "+CIFSR:STAIP," + quoted(ip) + "\r\n";
        text += "+CIFSR:STAMAC," + quoted(m_staMac) + "\r\n";
    }
    return text;
}

// ---------------------------------------------------------------- commands

void SimModule::execute(const QByteArray& line, qint64 now)
{
    Q_UNUSED(now);
    if (m_echo)
        say(line + "\r\n");

    if (line.size() < 2 || (line[0] != 'A' && line[0] != 'a') || (line[1] != 'T' && line[1] != 't')) {
        error();
        return;
    }
    const QByteArray rest = line.mid(2);
    if (rest.isEmpty()) {
        ok();
        return;
    }
    const QByteArray upper = rest.toUpper();
    if (upper == "E0" || upper == "E1") {
        m_echo = upper == "E1";
        ok();
        return;
    }
    if (rest[0] != '+') {
        error();
        return;
    }

    // Split "+NAME", then "" / "?" / "=?" / "=params".
    qsizetype nameEnd = 1;
    while (nameEnd < rest.size() && rest[nameEnd] != '=' && rest[nameEnd] != '?')
        ++nameEnd;
    const QByteArray name = rest.left(nameEnd).toUpper();
    const QByteArray suffix = rest.mid(nameEnd);
    const bool exec = suffix.isEmpty();
    const bool query = suffix == "?";
    const bool test = suffix == "=?";
    const bool set = suffix.startsWith('=') && !test;
    const QByteArray paramText = set ? suffix.mid(1) : QByteArray();
    Params p;
    if (set && !parseParams(paramText, p)) {
        error();
        return;
    }
    int a = 0, b = 0;
    QByteArray s;

    if (name == "+RST" && exec) {
        ok();
        reboot(m_sayAt, m_sayAt + kBootBannerDelay);
    } else if (name == "+RESTORE" && exec) {
        ok();
        resetToDefaults();
        reboot(m_sayAt, m_sayAt + kBootBannerDelay);
    } else if (name == "+GMR" && exec) {
        say("AT version:2.1.0.0(wn7330)\r\n"
            "firmware:WN7330 simulated module 1.0\r\n"
            "build:2026-12-13\r\n"
            "\r\nOK\r\n",
            true);
    } else if (name == "+GSLP" && set && p.size() == 1 && intParam(p[0], a, 0, 999999999)) {
        ok();
        const qint64 sleep = (a == 0 || a > kMaxSleepMs) ? kMaxSleepMs : a;
        reboot(m_sayAt, m_sayAt + sleep);
    } else if (name == "+CWMODE") {
        if (query) {
            ok("+CWMODE:" + num(m_wifiMode) + "\r\n");
        } else if (test) {
            ok("+CWMODE:(1-3)\r\n");
        } else if (set && p.size() == 1 && intParam(p[0], a, 1, 3)) {
            m_wifiMode = a;
            if (!stationMode())
                cancelAutoJoin();
            if (!stationMode() && joined()) {
                QByteArray closed;
                closeAllLinks(closed);
                m_joinedSsid.clear();
            }
            ok();
        } else {
            error();
        }
    } else if (name == "+CWLAP" && exec) {
        cmdScan(now);
    } else if (name == "+CWJAP") {
        if (query)
            ok(joined() ? "+CWJAP:" + quoted(m_joinedSsid) + "\r\n" : QByteArray("No AP\r\n"));
        else if (set)
            cmdJoin(p, now);
        else
            error();
    } else if (name == "+CWQAP" && exec) {
        cancelAutoJoin();
        QByteArray text;
        const bool was = joined();
        closeAllLinks(text);
        m_joinedSsid.clear();
        ok(text);
        if (was)
            say("WIFI DISCONNECT\r\n");
    } else if (name == "+CWSAP") {
        if (query) {
            if (!softApMode())
                error();
            else
                ok("+CWSAP:" + quoted(m_apSsid) + "," + quoted(m_apPassword) + "," + num(m_apChannel) + ","
                   + num(m_apEcn) + "\r\n");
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
            ok("+CWDHCP:" + num(m_dhcpMask) + "\r\n");
        else if (set && p.size() == 2 && intParam(p[0], a, 0, 2) && intParam(p[1], b, 0, 1)) {
            const int bits = a == 0 ? 1 : a == 1 ? 2 : 3;
            m_dhcpMask = b ? (m_dhcpMask | bits) : (m_dhcpMask & ~bits);
            ok();
        } else
            error();
    } else if (name == "+CWAUTOCONN") {
        if (query)
            ok("+CWAUTOCONN:" + num(m_autoConnect ? 1 : 0) + "\r\n");
        else if (set && p.size() == 1 && intParam(p[0], a, 0, 1)) {
            m_autoConnect = a == 1;
            ok();
        } else
            error();
    } else if (name == "+CWSMARTSTART" && set && p.size() == 1 && intParam(p[0], a, 0, 2)) {
        m_smartConfig = true;
        ok();
    } else if (name == "+CWSMARTSTOP" && exec) {
        m_smartConfig = false;
        ok();
    } else if (name == "+CIFSR" && exec) {
        say(addressText() + "\r\nOK\r\n", true);
    } else if (name == "+CIPSTATUS" && exec) {
        ok(statusText());
    } else if (name == "+CIPMUX") {
        if (query)
            ok("+CIPMUX:" + num(m_mux ? 1 : 0) + "\r\n");
        else if (set && p.size() == 1 && intParam(p[0], a, 0, 1)) {
            if (openLinkCount() > 0)
                error("link is builded\r\n");
            else if ((a == 1 && m_transparentMode) || (a == 0 && m_serverOn))
                error();
            else {
                m_mux = a == 1;
                ok();
            }
        } else
            error();
    } else if (name == "+CIPMODE") {
        if (query)
            ok("+CIPMODE:" + num(m_transparentMode ? 1 : 0) + "\r\n");
        else if (set && p.size() == 1 && intParam(p[0], a, 0, 1)) {
            if (a == 1 && (m_mux || m_serverOn))
                error();
            else {
                m_transparentMode = a == 1;
                ok();
            }
        } else
            error();
    } else if (name == "+CIPSTO") {
        if (query)
            ok("+CIPSTO:" + num(m_serverTimeout) + "\r\n");
        else if (set && p.size() == 1 && intParam(p[0], a, 0, 7200)) {
            m_serverTimeout = a;
            ok();
        } else
            error();
    } else if (name == "+CIPSERVER" && set && !p.isEmpty() && p.size() <= 2 && intParam(p[0], a, 0, 1)) {
        if (a == 1) {
            b = 333;
            if ((p.size() == 2 && !intParam(p[1], b, 1, 65535)) || !m_mux) {
                error();
            } else if (m_serverOn && b == m_serverPort) {
                ok("no change\r\n");
            } else {
                m_serverOn = true;
                m_serverPort = b;
                ok();
            }
        } else if (p.size() == 1) {
            m_serverOn = false;
            ok();
        } else {
            error();
        }
    } else if (name == "+CIPSTART" && set) {
        cmdStart(p);
    } else if (name == "+CIPCLOSE" && (exec || set)) {
        cmdClose(paramText, set);
    } else if (name == "+CIPSEND" && (exec || set)) {
        cmdSend(paramText, set);
    } else if (name == "+PING" && set) {
        cmdPing(p, now);
    } else if (name == "+CIPAP" || name == "+CIPSTA") {
        const bool ap = name == "+CIPAP";
        if (query) {
            QByteArray ip = ap ? m_apIp : (m_staStaticIp.isEmpty() ? QByteArray("192.168.1.105") : m_staStaticIp);
            if (!ap && !joined() && m_staStaticIp.isEmpty())
                ip = "0.0.0.0";
            ok(name + ":" + quoted(ip) + "\r\n");
        } else if (set && !p.isEmpty() && p.size() <= 3
                   && std::all_of(p.begin(), p.end(), [](const Param& x) { return x.quoted && isIpv4(x.value); })) {
            (ap ? m_apIp : m_staStaticIp) = p[0].value;
            ok();
        } else {
            error();
        }
    } else if (name == "+CIPAPMAC" || name == "+CIPSTAMAC") {
        const bool ap = name == "+CIPAPMAC";
        if (query)
            ok(name + ":" + quoted(ap ? m_apMac : m_staMac) + "\r\n");
        else if (set && p.size() == 1 && p[0].quoted && isUnicastMac(p[0].value)) {
            (ap ? m_apMac : m_staMac) = p[0].value.toLower();
            ok();
        } else
            error();
    } else if (name == "+CIOBAUD") {
        static const int rates[] = {9600, 19200, 38400, 57600, 74880, 115200, 230400, 460800, 921600};
        if (query)
            ok("+CIOBAUD:" + num(m_baud) + "\r\n");
        else if (test)
            ok("+CIOBAUD:(9600-921600)\r\n");
        else if (set && p.size() == 1 && intParam(p[0], a, 0, 921600)
                 && std::find(std::begin(rates), std::end(rates), a) != std::end(rates)) {
            m_baud = a;
            ok("BAUD->" + num(a) + "\r\n");
        } else
            error();
    } else if ((name == "+CSYSWDTENABLE" || name == "+CSYSWDTDISABLE") && exec) {
        m_watchdog = name == "+CSYSWDTENABLE";
        ok();
    } else if (name == "+CSYSWDTCLEAR" && exec) {
        ok();
    } else if (name == "+CSYSHEAP" && exec) {
        ok("+CSYSHEAP:" + num(38000 + randRange(0, 900) - 1200 * openLinkCount()) + "\r\n");
    } else if (name == "+CIOWRITE" && set && p.size() == 2 && intParam(p[0], a, 0, 16) && validPin(a)
               && intParam(p[1], b, 0, 1)) {
        m_gpio[a] = b;
        ok();
    } else if (name == "+CIOREAD" && set && p.size() == 1 && intParam(p[0], a, 0, 16) && validPin(a)) {
        ok("+CIOREAD:" + num(m_gpio[a]) + "\r\n");
    } else if (name == "+CIOADC" && exec) {
        ok("+CIOADC:" + num(qBound(0, 512 + randRange(-40, 40), 1024)) + "\r\n");
    } else {
        error();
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
        text += "+CWLAP:(" + num(ap.ecn) + "," + quoted(ap.ssid) + "," + num(ap.rssi + randRange(-3, 3)) + ","
                + quoted(ap.mac) + "," + num(ap.channel) + ")\r\n";
    }
    m_sayAt += kScanTime;
    say(text + "\r\nOK\r\n", true);
    m_busyUntil = m_sayAt;
}

void SimModule::cmdJoin(const Params& p, qint64 now)
{
    Q_UNUSED(now);
    QByteArray ssid, password, bssid;
    if (!stationMode() || p.size() < 2 || p.size() > 3 || !strParam(p[0], ssid, 1, 32)
        || !strParam(p[1], password, 0, 64) || (p.size() == 3 && !strParam(p[2], bssid, 17, 17))) {
        error();
        return;
    }
    cancelAutoJoin();
    if (joined()) {
        QByteArray text;
        closeAllLinks(text);
        m_joinedSsid.clear();
        say(text + "WIFI DISCONNECT\r\n");
    }
    const qint64 start = m_sayAt;
    const AccessPoint* found = nullptr;
    for (const AccessPoint& ap : accessPoints()) {
        if (ap.ssid == ssid)
            found = &ap;
    }
    if (found && found->password && password == found->password) {
        enqueue(start + kJoinConnected, "WIFI CONNECTED\r\n");
        enqueue(start + kJoinGotIp, "WIFI GOT IP\r\n");
        m_pendingJoin = {true, ssid, start + kJoinGotIp};
        m_sayAt = start + kJoinOk;
        ok();
    } else {
        m_sayAt = start + (found ? kJoinWrongPassword : kJoinNotFound);
        say(found ? "+CWJAP:2\r\n\r\nFAIL\r\n" : "+CWJAP:3\r\n\r\nFAIL\r\n");
    }
    m_busyUntil = m_sayAt;
}

void SimModule::cmdSoftAp(const Params& p)
{
    QByteArray ssid, password;
    int channel = 0, ecn = 0, extra = 0;
    bool valid = softApMode() && p.size() >= 4 && p.size() <= 6 && strParam(p[0], ssid, 1, 32)
                 && strParam(p[1], password, 0, 64) && intParam(p[2], channel, 1, 13) && intParam(p[3], ecn, 0, 4)
                 && ecn != 1 && (ecn == 0 || password.size() >= 8);
    if (valid && p.size() >= 5)
        valid = intParam(p[4], extra, 1, 4);
    if (valid && p.size() == 6)
        valid = intParam(p[5], extra, 0, 1);
    if (!valid) {
        error();
        return;
    }
    m_apSsid = ssid;
    m_apPassword = ecn == 0 ? QByteArray() : password;
    m_apChannel = channel;
    m_apEcn = ecn;
    ok();
}

void SimModule::cmdStart(const Params& all)
{
    Params p = all;
    int id = 0;
    if (m_mux) {
        if (p.isEmpty() || !intParam(p[0], id, 0, 4)) {
            error();
            return;
        }
        p.removeFirst();
    }
    QByteArray type, host;
    int rport = 0, lport = 0, extra = 0;
    if (p.size() < 3 || !strParam(p[0], type, 3, 3) || !strParam(p[1], host, 1, 64)
        || !intParam(p[2], rport, 1, 65535)) {
        error();
        return;
    }
    bool valid = false;
    if (type == "TCP")
        valid = p.size() == 3 || (p.size() == 4 && intParam(p[3], extra, 0, 7200));
    else if (type == "UDP")
        valid = p.size() <= 5 && (p.size() < 4 || intParam(p[3], lport, 1, 65535))
                && (p.size() < 5 || intParam(p[4], extra, 0, 2));
    if (!valid) {
        error();
        return;
    }
    // Hosts on the module's own network are reachable through the soft AP;
    // anything else needs the station to be on an access point.
    const bool local = host.startsWith("192.168.4.");
    if (local ? !softApMode() : !joined()) {
        error();
        return;
    }
    if (m_links[id].open) {
        error("ALREADY CONNECT\r\n");
        return;
    }
    if (host.endsWith(".invalid")) {
        m_sayAt += 200;
        error("DNS Fail\r\n");
        return;
    }
    Link& link = m_links[id];
    link.open = true;
    link.type = type;
    link.host = host;
    link.remotePort = rport;
    link.localPort = lport ? lport : m_nextLocalPort++;
    if (m_nextLocalPort > 65000)
        m_nextLocalPort = 4096;
    link.fromServer = false;
    m_sayAt += randRange(20, 80); // the TCP handshake
    ok((m_mux ? num(id) + "," : QByteArray()) + "CONNECT\r\n");
}

void SimModule::cmdClose(const QByteArray& rest, bool hasParams)
{
    if (!m_mux) {
        if (hasParams || !m_links[0].open) {
            error();
            return;
        }
        m_links[0].open = false;
        m_hadLink = true;
        ok("CLOSED\r\n");
        return;
    }
    int id = 0;
    if (!hasParams || !intParam(Param{false, rest}, id, 0, 5)) {
        error();
        return;
    }
    QByteArray text;
    if (id == 5) {
        closeAllLinks(text);
    } else if (m_links[id].open) {
        m_links[id].open = false;
        m_hadLink = true;
        text = num(id) + ",CLOSED\r\n";
    } else {
        error();
        return;
    }
    ok(text);
}

void SimModule::cmdSend(const QByteArray& rest, bool hasParams)
{
    if (!hasParams) {
        // Transparent transmission: everything after the prompt is data.
        if (!m_transparentMode || m_mux || !m_links[0].open) {
            error();
            return;
        }
        ok();
        say("\r\n>");
        m_input = Input::Transparent;
        return;
    }
    Params p;
    int id = 0, length = 0;
    const bool parsed = parseParams(rest, p);
    const bool valid = parsed && !m_transparentMode
                       && (m_mux ? p.size() == 2 && intParam(p[0], id, 0, 4) && intParam(p[1], length, 1, kMaxSendLength)
                                 : p.size() == 1 && intParam(p[0], length, 1, kMaxSendLength));
    if (!valid || !m_links[id].open) {
        error();
        return;
    }
    ok();
    say("> ");
    m_input = Input::SendData;
    m_sendRemaining = length;
    m_sendTotal = length;
}

void SimModule::cmdPing(const Params& p, qint64 now)
{
    Q_UNUSED(now);
    QByteArray host;
    if (p.size() != 1 || !strParam(p[0], host, 1, 64) || !joined()) {
        error();
        return;
    }
    if (host.endsWith(".invalid") || host == "0.0.0.0") {
        m_sayAt += kPingTimeout;
        error("+timeout\r\n");
    } else {
        const int ms = randRange(8, 60);
        m_sayAt += ms;
        ok("+" + num(ms) + "\r\n");
    }
    m_busyUntil = m_sayAt;
}
