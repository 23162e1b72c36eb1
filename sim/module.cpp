/*
 * Simulates the module's core. Output waits in a time-sorted queue of pieces, each with a due time
 * and a baud rate, and takeOutput() hands out the pieces that are due. feed() and
 * setControlLines() move the module's clock forward and call advance(), which runs pending boots
 * and finishes rejoins. After that, incoming bytes are treated as command lines, CIPSEND payload
 * or transparent traffic. A finished line goes through finishLine() to execute(), which splits it
 * into a Command and tries the settings table, then each command family in turn. Answers are
 * placed at the sayAt_ cursor, which starts at the later of now and tail_, so one command's reply
 * follows the one before.
 */
#include "sim/module.h"
#include "sim/module_internal.h"
#include "sim/network.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace wn {

// The module's core: output queue, time, input framing, parameter parsing and
// the dispatch of command lines to the command families (module_basic.cpp,
// module_wifi.cpp, module_net.cpp, module_gpio.cpp).

using namespace simdetail;

// A zero seed is replaced by a fixed nonzero one, since xorshift stays at zero forever from zero.
// noiseRng_ is derived from rng_, which works only because rng_ is declared first in the class.
SimModule::SimModule(quint32 seed) : rng_(seed ? seed : 0x9e3779b9u), noiseRng_(rng_ ^ 0x5bd1e995u)
{
    resetToDefaults();
}

// releaseNetwork() must run before run_ is cleared, because it reads run_.links to find the real
// sockets it has to close.
void SimModule::resetToDefaults()
{
    flash_ = {};
    releaseNetwork();
    run_ = {};
    for (int pin = 0; pin < int(gpio_.size()); ++pin)
        gpio_[pin] = (pin == 15 || pin == 16) ? 0 : 1;  // pull-ups except the boot-strap pins
}

// The state is the only input: each call replaces rng_ with the next value, so every random choice
// the module makes consumes one step.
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

qint32 SimModule::uartBaud() const
{
    return flash_.baud;
}

// A piece that is empty, or that would push the queued total past kMaxQueuedBytes, is silently
// dropped; this keeps memory bounded. A baud of 0 takes the UART rate in effect now, so a piece
// keeps the rate it was queued at even if AT+CIOBAUD changes it later.
void SimModule::enqueue(qint64 due, const QByteArray& bytes, bool autoJoin, qint32 baud)
{
    if (bytes.isEmpty() || queuedBytes_ + bytes.size() > kMaxQueuedBytes)
        return;
    // Stable insert: after every piece due at the same time or earlier.
    auto it = std::upper_bound(queue_.begin(), queue_.end(), due, [](qint64 d, const Piece& p) { return d < p.due; });
    queue_.insert(it, Piece{due, bytes, autoJoin, baud ? baud : uartBaud()});
    queuedBytes_ += bytes.size();
}

// Without inPieces the text becomes one piece at sayAt_ and the cursor stays where it is. With
// inPieces the text is cut into chunks of 12 to 48 bytes, each due 5 to 20 ms after the one
// before, and sayAt_ ends at the last chunk's time. For example, 100 bytes might leave as 30, 40
// and 30 bytes at sayAt_, +12 and +25.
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
        // No gap is added after the last chunk, so the next answer can start exactly when this one
        // ends.
        if (pos < text.size())
            sayAt_ += randRange(5, 20);
    }
}

// Removes every piece due strictly after `due`; pieces due at exactly that time stay, matching
// enqueue's insertion after equal times. The byte count is reduced before the erase, while the
// iterators still point at the pieces.
void SimModule::dropQueuedAfter(qint64 due)
{
    auto it = std::upper_bound(queue_.begin(), queue_.end(), due, [](qint64 d, const Piece& p) { return d < p.due; });
    for (auto j = it; j != queue_.end(); ++j)
        queuedBytes_ -= j->bytes.size();
    queue_.erase(it, queue_.end());
}

QByteArray SimModule::takeOutput(qint64 nowMs)
{
    return takeOutput(nowMs, 0);
}

// Moves the clock, never backwards, and lets advance() fire any boot or rejoin now due. It then
// takes the due prefix of the sorted queue. Pieces sent at a rate other than hostBaud come out as
// the same number of bytes with the top bit set, so the host's byte counts still line up.
QByteArray SimModule::takeOutput(qint64 nowMs, qint32 hostBaud)
{
    now_ = qMax(now_, nowMs);
    advance(now_);
    QByteArray out;
    qsizetype n = 0;
    while (n < queue_.size() && queue_[n].due <= now_) {
        if (hostBaud == 0 || queue_[n].baud == hostBaud) {
            out += queue_[n].bytes;
        } else {
            // Framing at the wrong rate: bytes with the stop bit's high bits, nothing readable.
            for (qsizetype i = 0; i < queue_[n].bytes.size(); ++i) {
                // The same xorshift step as rand(), written out on the separate noise generator.
                quint32 x = noiseRng_;
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                noiseRng_ = x;
                out += char(0x80 | (x & 0x7f));
            }
        }
        queuedBytes_ -= queue_[n].bytes.size();
        ++n;
    }
    // The consumed prefix is removed once after the loop rather than piece by piece.
    queue_.remove(0, n);
    return out;
}

// Gives the earliest time the owner should call back: the first queued piece, or the moment a
// pending EN release settles and boots, whichever is sooner. It is -1 only when neither exists.
// For example, a piece due at 500 and EN released at 100 give min(500, 100 + kEnSettleMs).
qint64 SimModule::nextDueMs() const
{
    const qint64 queued = queue_.isEmpty() ? -1 : queue_.first().due;
    if (enRiseAt_ < 0)
        return queued;
    const qint64 boot = enRiseAt_ + kEnSettleMs;
    return queued < 0 ? boot : qMin(queued, boot);
}

// ---------------------------------------------------------------- time

void SimModule::advance(qint64 now)
{
    // The boot is timed at the settle moment, not at now, so a late call still produces output at
    // the times the board would.
    if (enRiseAt_ >= 0 && now >= enRiseAt_ + kEnSettleMs) {
        const qint64 at = enRiseAt_ + kEnSettleMs;
        // Cleared before bootFromPins() so the boot fires only once.
        enRiseAt_ = -1;
        bootFromPins(at);
    }
    // A rejoin counts as joined only once its GOT IP time has passed. The SSID is also saved to
    // flash, and hadLink is cleared so STATUS reads 2 instead of 4.
    if (run_.pendingJoin.active && now >= run_.pendingJoin.gotIpAt) {
        run_.joinedSsid = run_.pendingJoin.ssid;
        flash_.savedSsid = run_.pendingJoin.ssid;
        run_.hadLink = false;
        run_.pendingJoin = {};
    }
}

// Output due up to `at` is kept, so an answer already due before the reboot still arrives. Flash
// settings survive. deafUntil_ = readyAt loses any input before "ready", and tail_ = readyAt makes
// the first answer follow it.
void SimModule::reboot(qint64 at, qint64 bannerAt)
{
    // Whatever was still to come dies with the old firmware run.
    dropQueuedAfter(at);
    releaseNetwork();
    run_ = {};

    // The boot ROM prints its banner at its own rate: a host at the firmware's rate sees noise,
    // one at 74,880 baud reads it (and then sees noise for "ready").
    enqueue(bannerAt, "\r\nwn7330 boot 2.1 cause:2 flash:dio image:1 len 36112\r\n", false, kBootRomBaud);
    const qint64 readyAt = bannerAt + kReadyAfterNoise;
    enqueue(readyAt, "\r\nready\r\n");
    deafUntil_ = readyAt;
    busyUntil_ = 0;
    tail_ = readyAt;

    // With auto-connect on, the module rejoins the last network by itself,
    // answering commands meanwhile.
    if (flash_.autoConnect && stationMode() && !flash_.savedSsid.isEmpty()) {
        // Both lines are marked autoJoin so that cancelAutoJoin() can withdraw them if a Wi-Fi
        // command comes first. pendingJoin completes in advance() at the GOT IP time.
        enqueue(readyAt + 600, "WIFI CONNECTED\r\n", true);
        enqueue(readyAt + 1100, "WIFI GOT IP\r\n", true);
        run_.pendingJoin = {true, flash_.savedSsid, readyAt + 1100};
    }
}

// EN going low while no release is pending stops the firmware. It cuts off queued output after
// now, closes sockets, clears runtime state and leaves the module deaf with no end time. Only
// reboot() sets a finite deafUntil_ again.
void SimModule::setControlLines(bool dtr, bool rts, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, now_);
    now_ = now;
    advance(now);  // a release that settled before now boots with the levels it had
    const bool enLow = rts && !dtr;
    gpio0Low_ = dtr && !rts;
    if (enLow) {
        // If a release is still settling, EN dropping again only cancels that release: the
        // firmware was already stopped when EN first went low.
        if (!enLow_ && enRiseAt_ < 0) {
            // Held in reset: the running firmware stops where it is and nothing more comes out.
            dropQueuedAfter(now);
            releaseNetwork();
            run_ = {};
            download_ = false;
            deafUntil_ = std::numeric_limits<qint64>::max();
            busyUntil_ = 0;
            tail_ = now;
        }
        enRiseAt_ = -1;  // a release shorter than the settling time is no release
    } else if (enLow_) {
        // The settle timer starts here; advance() boots once EN has stayed high for kEnSettleMs,
        // sampling gpio0Low_ at that moment.
        enRiseAt_ = now;
    }
    enLow_ = enLow;
}

// GPIO0, as last set by setControlLines(), decides the boot. Low gives download mode: the module
// stays deaf with no end time and prints its banner at the boot-ROM rate. Otherwise a normal
// reboot prints its banner after kBootBannerDelay.
void SimModule::bootFromPins(qint64 at)
{
    if (gpio0Low_) {
        // The boot ROM waits for a firmware download; AT commands mean nothing to it.
        download_ = true;
        enqueue(at + kBootBannerDelay, "\r\nwn7330 boot 2.1 mode:download\r\nwaiting for host\r\n", false,
                kBootRomBaud);
        deafUntil_ = std::numeric_limits<qint64>::max();
        tail_ = at + kBootBannerDelay;
    } else {
        reboot(at, at + kBootBannerDelay);
    }
}

// Does nothing when no rejoin is pending. The scan runs backwards so that each removal does not
// shift indices still to be visited.
void SimModule::cancelAutoJoin()
{
    if (!run_.pendingJoin.active)
        return;
    run_.pendingJoin = {};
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
    // Time never goes back, and advance() runs first so that a boot due by now happens before the
    // bytes are judged. Bytes that arrive while the module is deaf are dropped entirely.
    const qint64 now = qMax(nowMs, now_);
    now_ = now;
    advance(now);
    if (bytes.isEmpty() || now < deafUntil_)
        return;

    // The escape sequence: "+++" on its own, with quiet time around it.
    if (bytes == "+++" && run_.input != Input::SendData) {
        if (run_.input == Input::Transparent)
            run_.input = Input::Command;
        run_.swallowLf = false;
        return;  // outside transparent mode the module ignores it
    }

    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (now < deafUntil_)
            return;  // a command just put the module to sleep or reboot
        switch (run_.input) {
        case Input::Transparent:
            // Everything goes out on the link until the escape sequence.
            run_.swallowLf = false;
            // Only link 0 carries transparent data, and only when it is an open real socket;
            // otherwise the bytes are discarded.
            if (net_ && run_.links[0].open && run_.links[0].real)
                net_->send(0, bytes.mid(pos));
            pos = size;
            break;
        case Input::SendData: {
            if (run_.swallowLf && data[pos] == '\n') {
                // The LF of the CR LF that ended the AT+CIPSEND line.
                run_.swallowLf = false;
                ++pos;
                break;
            }
            run_.swallowLf = false;
            // Takes at most what CIPSEND still expects, and the loop reads the rest as command
            // bytes. For example, with 10 bytes expected, a feed of 14 bytes gives 10 of payload
            // and starts a command line with the last 4.
            const qsizetype take = qMin<qsizetype>(run_.sendRemaining, size - pos);
            // Payload is stored only for real links; simulated sends are only counted down.
            if (run_.links[run_.sendLink].real)
                run_.sendData.append(data + pos, take);
            pos += take;
            run_.sendRemaining -= int(take);
            if (run_.sendRemaining == 0) {
                run_.input = Input::Command;
                if (net_ && run_.links[run_.sendLink].open && run_.links[run_.sendLink].real)
                    net_->send(run_.sendLink, run_.sendData);
                run_.sendData.clear();
                // SEND OK goes at the cursor, after any earlier answer, and tail_ moves to that
                // cursor.
                sayAt_ = cursor(now);
                say("\r\nRecv " + num(run_.sendTotal) + " bytes\r\n\r\nSEND OK\r\n");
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

// Appends bytes to the line until a CR or LF ends it, then returns after finishLine() so feed()
// re-reads run_.input. A CR sets swallowLf, so the LF of a CR LF pair does not end a second, empty
// line, while a lone LF still ends a line. Bytes beyond kMaxLine are dropped but mark the line,
// which then answers ERROR.
void SimModule::consumeCommandBytes(const char* data, qsizetype size, qsizetype& pos, qint64 now)
{
    while (pos < size) {
        const char c = data[pos];
        if (c == '\n' && run_.swallowLf) {
            run_.swallowLf = false;
            ++pos;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++pos;
            run_.swallowLf = (c == '\r');
            finishLine(now);
            return;  // the command may have changed how the next bytes are read
        }
        run_.swallowLf = false;
        // Copy the run up to the next line end in one go.
        qsizetype end = pos;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        // For example, with 4090 bytes already held, a run of 10 keeps 6 and sets the overflow
        // flag.
        const qsizetype room = qMax<qsizetype>(0, kMaxLine - run_.line.size());
        const qsizetype run = end - pos;
        if (run > room)
            run_.lineOverflow = true;
        run_.line.append(data + pos, qMin(run, room));
        pos = end;
    }
}

// The line is taken out of the buffer first, so the command runs with a clean buffer. An
// overflowed line answers ERROR without echo, and an empty line, as from a bare LF, is ignored.
// While a slow command runs or a real socket is connecting, the line gets its echo (if on) and
// "busy p..." at now, not at the cursor.
void SimModule::finishLine(qint64 now)
{
    const QByteArray line = run_.line;
    const bool overflow = run_.lineOverflow;
    run_.line.clear();
    run_.lineOverflow = false;

    if (overflow) {
        sayAt_ = cursor(now);
        error();
        tail_ = sayAt_;
        return;
    }
    if (line.isEmpty())
        return;
    if (now < busyUntil_ || realLinkBusy()) {
        enqueue(now, (run_.echo ? line + "\r\n" : QByteArray()) + "busy p...\r\n");
        return;
    }
    sayAt_ = cursor(now);
    execute(line, now);
    // A command may itself move tail_ further, so qMax keeps the later of the two.
    tail_ = qMax(tail_, sayAt_);
}

// ---------------------------------------------------------------- parsing

bool SimModule::parseParams(const QByteArray& text, Params& out) const
{
    // A parameter that starts with a quote is quoted: a backslash takes the next byte literally,
    // and only a comma or the end may follow the closing quote. An unquoted parameter may not
    // contain a quote. Empty text gives one empty unquoted parameter, and a trailing comma adds an
    // empty last one. More than 16 parameters fail. For example, "x",5 gives a quoted x and an
    // unquoted 5.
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
                    p.value += text[i++];  // \" \\ \, escape the next byte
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
                return false;  // junk after the closing quote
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
        ++i;  // the comma
    }
}

// Accepts only unquoted decimal digits with no sign. The 9-digit limit keeps v below 2^31, so the
// sum cannot overflow. Leading zeros pass: 007 gives 7.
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

// Requires quotes. Lengths count the bytes of the value after escapes are removed.
bool SimModule::strParam(const Param& p, QByteArray& out, int minLen, int maxLen)
{
    if (!p.quoted || p.value.size() < minLen || p.value.size() > maxLen)
        return false;
    out = p.value;
    return true;
}

// Needs four dot-separated parts, each 0 to 255. The size check rejects zero-padded parts such as
// 0001 that intParam would accept, while 001 still passes. An empty part fails in intParam.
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

// Needs six groups of two hex digits; the uchar cast keeps isxdigit defined for high bytes. The
// low bit of the first octet must be clear, so 01:... is refused and 02:... accepted.
bool SimModule::isUnicastMac(const QByteArray& s)
{
    const QList<QByteArray> parts = s.split(':');
    if (parts.size() != 6)
        return false;
    for (const QByteArray& part : parts) {
        if (part.size() != 2 || !std::isxdigit(uchar(part[0])) || !std::isxdigit(uchar(part[1])))
            return false;
    }
    return (parts[0].toInt(nullptr, 16) & 1) == 0;  // a multicast address cannot be set
}

// ---------------------------------------------------------------- state queries

int SimModule::openLinkCount() const
{
    return int(std::count_if(run_.links.begin(), run_.links.end(), [](const Link& l) { return l.open; }));
}

// Appends one CLOSED line per open link to text, in id order.
void SimModule::closeAllLinks(QByteArray& text)
{
    for (int id = 0; id < int(run_.links.size()); ++id) {
        if (run_.links[id].open)
            closeLink(id, text);
    }
}

// A real link's socket is closed through the network; a simulated link only changes state. hadLink
// makes STATUS report 4 once no link is open. In mux mode the line carries the id, as in
// "2,CLOSED".
void SimModule::closeLink(int id, QByteArray& text)
{
    Link& link = run_.links[id];
    if (link.real && net_)
        net_->close(id);
    link.open = false;
    link.real = false;
    run_.hadLink = true;
    text += (run_.mux ? num(id) + "," : QByteArray()) + "CLOSED\r\n";
}

// Closes the real sockets but leaves run_ untouched, so callers reset run_ afterwards. connecting_
// is cleared whether or not a network is attached.
void SimModule::releaseNetwork()
{
    if (net_) {
        for (int id = 0; id < int(run_.links.size()); ++id) {
            if (run_.links[id].real)
                net_->close(id);
        }
        net_->stopListening();
    }
    connecting_ = -1;
}

// Hashes the name byte by byte (xor, then multiply) and maps the hash to a last octet from 1 to
// 254, so the same name always gives the same address.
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

// Gives 5 when not joined. When joined it gives 3 with any open link, 4 if a link was closed and
// none is open now, and 2 otherwise. Each open link adds a +CIPSTATUS line with its resolved
// address, ending in 1 for links the module's server accepted.
QByteArray SimModule::statusText() const
{
    int status = 5;
    if (joined())
        status = openLinkCount() > 0 ? 3 : (run_.hadLink ? 4 : 2);
    QByteArray text = "STATUS:" + num(status) + "\r\n";
    for (int id = 0; id < int(run_.links.size()); ++id) {
        const Link& l = run_.links[id];
        if (!l.open)
            continue;
        text += "+CIPSTATUS:" + num(id) + "," + quoted(l.type) + "," + quoted(resolve(l.host)) + "," + num(l.remotePort)
            + "," + num(l.localPort) + "," + (l.fromServer ? "1" : "0") + "\r\n";
    }
    return text;
}

QByteArray SimModule::addressText() const
{
    QByteArray text;
    if (softApMode()) {
        text += "+CIFSR:APIP," + quoted(flash_.apIp) + "\r\n";
        text += "+CIFSR:APMAC," + quoted(flash_.apMac) + "\r\n";
    }
    if (stationMode()) {
        QByteArray ip = "0.0.0.0";
        if (joined())
            ip = flash_.staStaticIp.isEmpty() ? QByteArray("192.168.1.105") : flash_.staStaticIp;
        text += "+CIFSR:STAIP," + quoted(ip) + "\r\n";
        text += "+CIFSR:STAMAC," + quoted(flash_.staMac) + "\r\n";
    }
    return text;
}

// ---------------------------------------------------------------- commands

void SimModule::execute(const QByteArray& line, qint64 now)
{
    // Echo comes first, even for lines that then fail.
    if (run_.echo)
        say(line + "\r\n");

    // "AT" alone answers OK, and ATE0/ATE1 switch echo in any letter case; every other command
    // must start with AT+.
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
        run_.echo = upper == "E1";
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
    // The first handler that claims the name answers it; a name nobody takes gets ERROR.
    if (!settingCommand(c) && !basicCommand(c) && !wifiCommand(c) && !netCommand(c) && !gpioCommand(c))
        error();
}

// Each table row binds a name to an int field through an accessor, so query, test and set share
// one code path. refuse may veto a value that is in range and then answers by itself; changed runs
// after the value is stored. A test without testText, an exec form, or a set without exactly one
// in-range integer answers ERROR. For example, AT+CIOBAUD=9600 answers "BAUD->9600" and then OK,
// unless refuseBaud objects.
bool SimModule::settingCommand(const Command& c)
{
    struct Setting {
        const char* name;
        int& (*member)(SimModule&);
        int min, max;
        const char* testText = nullptr;  // the answer to AT+NAME=?; none: ERROR
        bool (SimModule::*refuse)(int) = nullptr;  // a value the state does not allow now: answers the error itself
        void (SimModule::*changed)() = nullptr;  // what a new value sets off
        const char* setReply = nullptr;  // a line before OK: this text, then the value
    };
    static const Setting settings[] = {
        {.name = "+CWMODE",
         .member = [](SimModule& m) -> int& { return m.flash_.wifiMode; },
         .min = 1,
         .max = 3,
         .testText = "(1-3)",
         .changed = &SimModule::wifiModeChanged},
        {.name = "+CWAUTOCONN",
         .member = [](SimModule& m) -> int& { return m.flash_.autoConnect; },
         .min = 0,
         .max = 1},
        {.name = "+CIOBAUD",
         .member = [](SimModule& m) -> int& { return m.flash_.baud; },
         .min = 0,
         .max = 921600,
         .testText = "(9600-921600)",
         .refuse = &SimModule::refuseBaud,
         .setReply = "BAUD->"},
        {.name = "+CIPMUX",
         .member = [](SimModule& m) -> int& { return m.run_.mux; },
         .min = 0,
         .max = 1,
         .refuse = &SimModule::refuseMux},
        {.name = "+CIPMODE",
         .member = [](SimModule& m) -> int& { return m.run_.transparentMode; },
         .min = 0,
         .max = 1,
         .refuse = &SimModule::refuseTransparent},
        {.name = "+CIPSTO", .member = [](SimModule& m) -> int& { return m.run_.serverTimeout; }, .min = 0, .max = 7200},
    };
    const auto it =
        std::find_if(std::begin(settings), std::end(settings), [&](const Setting& s) { return c.name == s.name; });
    if (it == std::end(settings))
        return false;
    const Setting& s = *it;
    int& value = s.member(*this);
    int a = 0;
    // A query answers the current value for every row, including rows without testText.
    if (c.query) {
        ok(c.name + ":" + num(value) + "\r\n");
    } else if (c.test && s.testText) {
        ok(c.name + ":" + s.testText + "\r\n");
    } else if (c.set && c.p.size() == 1 && intParam(c.p[0], a, s.min, s.max)) {
        if (s.refuse && (this->*s.refuse)(a))
            return true;
        value = a;
        if (s.changed)
            (this->*s.changed)();
        ok(s.setReply ? s.setReply + num(a) + "\r\n" : QByteArray());
    } else {
        error();
    }
    return true;
}

// run_ is compared with a default Runtime after the pending join is copied in, so only
// auto-connect's rejoin may differ. Flash settings and pins are not part of the comparison.
bool SimModule::runtimeAsAfterReset() const
{
    Runtime fresh;
    fresh.pendingJoin = run_.pendingJoin;
    return run_ == fresh;
}

}  // namespace wn
