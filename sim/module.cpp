#include "sim/module.h"
#include "sim/module_internal.h"
#include "sim/network.h"

#include <algorithm>
#include <cctype>

// The module's core: output queue, time, input framing, parameter parsing and
// the dispatch of command lines to the command families (module_basic.cpp,
// module_wifi.cpp, module_net.cpp, module_gpio.cpp).

using namespace simdetail;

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
    releaseNetwork();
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
    releaseNetwork();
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
            if (m_net && m_links[0].open && m_links[0].real)
                m_net->send(0, bytes.mid(pos));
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
            if (m_links[m_sendLink].real)
                m_sendData.append(data + pos, take);
            pos += take;
            m_sendRemaining -= int(take);
            if (m_sendRemaining == 0) {
                m_input = Input::Command;
                if (m_net && m_links[m_sendLink].open && m_links[m_sendLink].real)
                    m_net->send(m_sendLink, m_sendData);
                m_sendData.clear();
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
    if (now < m_busyUntil || realLinkBusy()) {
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
        if (m_links[id].open)
            closeLink(id, text);
    }
}

void SimModule::closeLink(int id, QByteArray& text)
{
    Link& link = m_links[id];
    if (link.real && m_net)
        m_net->close(id);
    link.open = false;
    link.real = false;
    m_hadLink = true;
    text += (m_mux ? num(id) + "," : QByteArray()) + "CLOSED\r\n";
}

void SimModule::releaseNetwork()
{
    if (m_net) {
        for (int id = 0; id < int(m_links.size()); ++id) {
            if (m_links[id].real)
                m_net->close(id);
        }
        m_net->stopListening();
    }
    m_connecting = -1;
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
    Command c;
    c.name = rest.left(nameEnd).toUpper();
    const QByteArray suffix = rest.mid(nameEnd);
    c.exec = suffix.isEmpty();
    c.query = suffix == "?";
    c.test = suffix == "=?";
    c.set = suffix.startsWith('=') && !c.test;
    c.paramText = c.set ? suffix.mid(1) : QByteArray();
    c.now = now;
    if (c.set && !parseParams(c.paramText, c.p)) {
        error();
        return;
    }
    if (!basicCommand(c) && !wifiCommand(c) && !netCommand(c) && !gpioCommand(c))
        error();
}
