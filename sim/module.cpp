#include "sim/module.h"
#include "sim/module_internal.h"
#include "sim/network.h"

#include <algorithm>
#include <cctype>

namespace wn {

// The module's core: output queue, time, input framing, parameter parsing and
// the dispatch of command lines to the command families (module_basic.cpp,
// module_wifi.cpp, module_net.cpp, module_gpio.cpp).

using namespace simdetail;

SimModule::SimModule(quint32 seed)
    : rng_(seed ? seed : 0x9e3779b9u)
{
    resetToDefaults();
}

void SimModule::resetToDefaults()
{
    wifiMode_ = 3;
    autoConnect_ = true;
    savedSsid_.clear();
    apSsid_ = "WN7330_SIM";
    apPassword_.clear();
    apChannel_ = 6;
    apEcn_ = 0;
    baud_ = 115200;
    apIp_ = "192.168.4.1";
    staStaticIp_.clear();
    apMac_ = "02:4e:37:33:30:aa";
    staMac_ = "02:4e:37:33:30:bb";
    dhcpMask_ = 3;

    echo_ = true;
    joinedSsid_.clear();
    pendingJoin_ = {};
    mux_ = false;
    transparentMode_ = false;
    serverOn_ = false;
    serverPort_ = 333;
    serverTimeout_ = 180;
    releaseNetwork();
    links_ = {};
    hadLink_ = false;
    watchdog_ = true;
    smartConfig_ = false;
    for (int pin = 0; pin < int(gpio_.size()); ++pin)
        gpio_[pin] = (pin == 15 || pin == 16) ? 0 : 1; // pull-ups except the boot-strap pins
}

quint32 SimModule::rand()
{
    // xorshift32: tiny, and the sequence only depends on the seed.
    quint32 x = rng_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng_ = x;
    return x;
}

// ---------------------------------------------------------------- output queue

void SimModule::enqueue(qint64 due, const QByteArray& bytes, bool autoJoin)
{
    if (bytes.isEmpty() || queuedBytes_ + bytes.size() > kMaxQueuedBytes)
        return;
    // Stable insert: after every piece due at the same time or earlier.
    auto it = std::upper_bound(queue_.begin(), queue_.end(), due,
                               [](qint64 d, const Piece& p) { return d < p.due; });
    queue_.insert(it, Piece{due, bytes, autoJoin});
    queuedBytes_ += bytes.size();
}

void SimModule::say(const QByteArray& text, bool inPieces)
{
    if (!inPieces) {
        enqueue(sayAt_, text);
        return;
    }
    // Long answers leave the UART in bursts; the host must cope with lines
    // split anywhere.
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype len = qMin<qsizetype>(randRange(12, 48), text.size() - pos);
        enqueue(sayAt_, text.mid(pos, len));
        pos += len;
        if (pos < text.size())
            sayAt_ += randRange(5, 20);
    }
}

void SimModule::dropQueuedAfter(qint64 due)
{
    auto it = std::upper_bound(queue_.begin(), queue_.end(), due,
                               [](qint64 d, const Piece& p) { return d < p.due; });
    for (auto j = it; j != queue_.end(); ++j)
        queuedBytes_ -= j->bytes.size();
    queue_.erase(it, queue_.end());
}

QByteArray SimModule::takeOutput(qint64 nowMs)
{
    now_ = qMax(now_, nowMs);
    advance(now_);
    QByteArray out;
    qsizetype n = 0;
    while (n < queue_.size() && queue_[n].due <= now_) {
        out += queue_[n].bytes;
        queuedBytes_ -= queue_[n].bytes.size();
        ++n;
    }
    queue_.remove(0, n);
    return out;
}

qint64 SimModule::nextDueMs() const
{
    return queue_.isEmpty() ? -1 : queue_.first().due;
}

// ---------------------------------------------------------------- time

void SimModule::advance(qint64 now)
{
    if (pendingJoin_.active && now >= pendingJoin_.gotIpAt) {
        joinedSsid_ = pendingJoin_.ssid;
        savedSsid_ = pendingJoin_.ssid;
        hadLink_ = false;
        pendingJoin_ = {};
    }
}

void SimModule::reboot(qint64 at, qint64 bannerAt)
{
    // Whatever was still to come dies with the old firmware run.
    dropQueuedAfter(at);
    echo_ = true;
    joinedSsid_.clear();
    pendingJoin_ = {};
    mux_ = false;
    transparentMode_ = false;
    serverOn_ = false;
    serverTimeout_ = 180;
    releaseNetwork();
    links_ = {};
    hadLink_ = false;
    smartConfig_ = false;
    input_ = Input::Command;
    line_.clear();
    lineOverflow_ = false;
    swallowLf_ = false;

    // The boot ROM talks at another baud rate, so the host sees noise first.
    QByteArray noise("\r\n");
    for (int i = 0; i < 24; ++i)
        noise += char(0x80 | (rand() & 0x7f));
    noise += "\r\nwn7330 boot 2.1 cause:2 flash:dio image:1 len 36112\r\n";
    enqueue(bannerAt, noise);
    const qint64 readyAt = bannerAt + kReadyAfterNoise;
    enqueue(readyAt, "\r\nready\r\n");
    deafUntil_ = readyAt;
    busyUntil_ = 0;
    tail_ = readyAt;

    // With auto-connect on, the module rejoins the last network by itself,
    // answering commands meanwhile.
    if (autoConnect_ && stationMode() && !savedSsid_.isEmpty()) {
        enqueue(readyAt + 600, "WIFI CONNECTED\r\n", true);
        enqueue(readyAt + 1100, "WIFI GOT IP\r\n", true);
        pendingJoin_ = {true, savedSsid_, readyAt + 1100};
    }
}

void SimModule::cancelAutoJoin()
{
    if (!pendingJoin_.active)
        return;
    pendingJoin_ = {};
    for (qsizetype i = queue_.size() - 1; i >= 0; --i) {
        if (queue_[i].autoJoin) {
            queuedBytes_ -= queue_[i].bytes.size();
            queue_.remove(i);
        }
    }
}

// ---------------------------------------------------------------- input

void SimModule::feed(const QByteArray& bytes, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, now_);
    now_ = now;
    advance(now);
    if (bytes.isEmpty() || now < deafUntil_)
        return;

    // The escape sequence: "+++" on its own, with quiet time around it.
    if (bytes == "+++" && input_ != Input::SendData) {
        if (input_ == Input::Transparent)
            input_ = Input::Command;
        swallowLf_ = false;
        return; // outside transparent mode the module ignores it
    }

    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (now < deafUntil_)
            return; // a command just put the module to sleep or reboot
        switch (input_) {
        case Input::Transparent:
            // Everything goes out on the link until the escape sequence.
            swallowLf_ = false;
            if (net_ && links_[0].open && links_[0].real)
                net_->send(0, bytes.mid(pos));
            pos = size;
            break;
        case Input::SendData: {
            if (swallowLf_ && data[pos] == '\n') {
                // The LF of the CR LF that ended the AT+CIPSEND line.
                swallowLf_ = false;
                ++pos;
                break;
            }
            swallowLf_ = false;
            const qsizetype take = qMin<qsizetype>(sendRemaining_, size - pos);
            if (links_[sendLink_].real)
                sendData_.append(data + pos, take);
            pos += take;
            sendRemaining_ -= int(take);
            if (sendRemaining_ == 0) {
                input_ = Input::Command;
                if (net_ && links_[sendLink_].open && links_[sendLink_].real)
                    net_->send(sendLink_, sendData_);
                sendData_.clear();
                sayAt_ = cursor(now);
                say("\r\nRecv " + num(sendTotal_) + " bytes\r\n\r\nSEND OK\r\n");
                tail_ = sayAt_;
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
        if (c == '\n' && swallowLf_) {
            swallowLf_ = false;
            ++pos;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++pos;
            swallowLf_ = (c == '\r');
            finishLine(now);
            return; // the command may have changed how the next bytes are read
        }
        swallowLf_ = false;
        // Copy the run up to the next line end in one go.
        qsizetype end = pos;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        const qsizetype room = qMax<qsizetype>(0, kMaxLine - line_.size());
        const qsizetype run = end - pos;
        if (run > room)
            lineOverflow_ = true;
        line_.append(data + pos, qMin(run, room));
        pos = end;
    }
}

void SimModule::finishLine(qint64 now)
{
    const QByteArray line = line_;
    const bool overflow = lineOverflow_;
    line_.clear();
    lineOverflow_ = false;

    if (overflow) {
        sayAt_ = cursor(now);
        error();
        tail_ = sayAt_;
        return;
    }
    if (line.isEmpty())
        return;
    if (now < busyUntil_ || realLinkBusy()) {
        enqueue(now, (echo_ ? line + "\r\n" : QByteArray()) + "busy p...\r\n");
        return;
    }
    sayAt_ = cursor(now);
    execute(line, now);
    tail_ = qMax(tail_, sayAt_);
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
    return int(std::count_if(links_.begin(), links_.end(), [](const Link& l) { return l.open; }));
}

void SimModule::closeAllLinks(QByteArray& text)
{
    for (int id = 0; id < int(links_.size()); ++id) {
        if (links_[id].open)
            closeLink(id, text);
    }
}

void SimModule::closeLink(int id, QByteArray& text)
{
    Link& link = links_[id];
    if (link.real && net_)
        net_->close(id);
    link.open = false;
    link.real = false;
    hadLink_ = true;
    text += (mux_ ? num(id) + "," : QByteArray()) + "CLOSED\r\n";
}

void SimModule::releaseNetwork()
{
    if (net_) {
        for (int id = 0; id < int(links_.size()); ++id) {
            if (links_[id].real)
                net_->close(id);
        }
        net_->stopListening();
    }
    connecting_ = -1;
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
        status = openLinkCount() > 0 ? 3 : (hadLink_ ? 4 : 2);
    QByteArray text = "STATUS:" + num(status) + "\r\n";
    for (int id = 0; id < int(links_.size()); ++id) {
        const Link& l = links_[id];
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
        text += "+CIFSR:APIP," + quoted(apIp_) + "\r\n";
        text += "+CIFSR:APMAC," + quoted(apMac_) + "\r\n";
    }
    if (stationMode()) {
        QByteArray ip = "0.0.0.0";
        if (joined())
            ip = staStaticIp_.isEmpty() ? QByteArray("192.168.1.105") : staStaticIp_;
        text += "+CIFSR:STAIP," + quoted(ip) + "\r\n";
        text += "+CIFSR:STAMAC," + quoted(staMac_) + "\r\n";
    }
    return text;
}

// ---------------------------------------------------------------- commands

void SimModule::execute(const QByteArray& line, qint64 now)
{
    if (echo_)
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
        echo_ = upper == "E1";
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

}  // namespace wn
