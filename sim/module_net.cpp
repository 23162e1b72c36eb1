/*
 * Answers the network command family and takes the callbacks of the socket driver. netCommand
 * dispatches by name to cmdStart, cmdClose, cmdSend and cmdPing, which check run_.mux, transparent
 * mode and the Wi-Fi state before they touch run_.links. A link to a host that net_ reports as
 * real is opened through net_ and answered later in netOpened; any other link is simulated at
 * once. The net* callbacks move now_ forward only, place their output at cursor(now) and enqueue
 * it. Command answers are timed from sayAt_, and busyUntil_ holds the module busy through slow
 * commands.
 */
#include "sim/module.h"
#include "sim/module_internal.h"
#include "sim/network.h"

namespace wn {

// Network commands: status, connection modes, the server and its timeout,
// opening, closing and sending on links, and ping.

using namespace simdetail;

bool SimModule::netCommand(const Command& c)
{
    const QByteArray& name = c.name;
    const Params& p = c.p;
    [[maybe_unused]] const bool exec = c.exec, query = c.query, test = c.test, set = c.set;
    [[maybe_unused]] int a = 0, b = 0;

    if (name == "+CIPSTATUS" && exec) {
        ok(statusText());
    } else if (name == "+CIPSERVER" && set && !p.isEmpty() && p.size() <= 2 && intParam(p[0], a, 0, 1)) {
        if (a == 1) {
            // 333 is the port used when the set form gives only the mode.
            b = 333;
            // A server needs multiple-connection mode, and a given port outside 1..65535 is
            // refused.
            if ((p.size() == 2 && !intParam(p[1], b, 1, 65535)) || !run_.mux) {
                error();
            } else if (run_.serverOn && b == run_.serverPort) {
                ok("no change\r\n");
            } else if (net_ && !net_->listen(b)) {
                // The port is taken on this computer: the server would not be reachable.
                error("bind fail\r\n");
            } else {
                run_.serverOn = true;
                run_.serverPort = b;
                ok();
            }
        } else if (p.size() == 1) {
            // The off form is accepted only with the single parameter 0; the close text of each
            // dropped link goes before OK.
            run_.serverOn = false;
            QByteArray text;
            if (net_) {
                net_->stopListening();
                // Clients of a real server lose their connection with it.
                for (int id = 0; id < int(run_.links.size()); ++id) {
                    // Only links accepted by the real server are closed; simulated links and
                    // outgoing real links stay open.
                    if (run_.links[id].open && run_.links[id].real && run_.links[id].fromServer)
                        closeLink(id, text);
                }
            }
            ok(text);
        } else {
            error();
        }
    } else if (name == "+CIPSTART" && set) {
        cmdStart(p);
    } else if (name == "+CIPCLOSE" && (exec || set)) {
        cmdClose(c.paramText, set);
    } else if (name == "+CIPSEND" && (exec || set)) {
        cmdSend(c.paramText, set);
    } else if (name == "+PING" && set) {
        cmdPing(p, c.now);
    } else {
        return false;
    }
    return true;
}

bool SimModule::refuseMux(int value)
{
    // Returns true when it refuses. The mode cannot change while any link is open, and it also
    // cannot switch to multiple in transparent mode or to single while the server is on.
    if (openLinkCount() > 0)
        error("link is builded\r\n");
    else if ((value == 1 && run_.transparentMode) || (value == 0 && run_.serverOn))
        error();
    else
        return false;
    return true;
}

bool SimModule::refuseTransparent(int value)
{
    // Transparent mode needs single-connection mode with no server running.
    if (value == 1 && (run_.mux || run_.serverOn)) {
        error();
        return true;
    }
    return false;
}

void SimModule::cmdStart(const Params& all)
{
    Params p = all;
    int id = 0;
    // In mux mode the first parameter is the link id 0..4, removed before the rest is parsed;
    // single mode always uses link 0.
    if (run_.mux) {
        if (p.isEmpty() || !intParam(p[0], id, 0, 4)) {
            error();
            return;
        }
        p.removeFirst();
    }
    QByteArray type, host;
    int rport = 0, lport = 0, extra = 0;
    // The type must be exactly three characters, the host 1 to 64, and the remote port 1..65535.
    if (p.size() < 3 || !strParam(p[0], type, 3, 3) || !strParam(p[1], host, 1, 64)
        || !intParam(p[2], rport, 1, 65535)) {
        error();
        return;
    }
    bool valid = false;
    // TCP takes an optional fourth value 0..7200. UDP takes an optional local port and a fifth
    // value 0..2. Any other type leaves valid false.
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
    // anything else needs the station to be on an access point. This computer
    // counts as a client of the module's network while the soft AP is up.
    const bool real = net_ && net_->isReal(host);
    const bool local = host.startsWith("192.168.4.");
    if (real ? !(softApMode() || joined()) : local ? !softApMode() : !joined()) {
        error();
        return;
    }
    if (run_.links[id].open) {
        error("ALREADY CONNECT\r\n");
        return;
    }
    // Hosts ending in .invalid fail the name lookup after an extra 200 ms.
    if (host.endsWith(".invalid")) {
        sayAt_ += 200;
        error("DNS Fail\r\n");
        return;
    }
    Link& link = run_.links[id];
    // If net_->open fails the link is left untouched. On success the link is reset and marked
    // connecting; it becomes open only in netOpened.
    if (real) {
        // The answer waits for the socket (netOpened); the module is busy until then.
        if (!net_->open(id, type, host, rport, lport)) {
            error();
            return;
        }
        link = Link{};
        link.type = type;
        link.host = host;
        link.remotePort = rport;
        link.localPort = lport;
        link.real = true;
        link.connecting = true;
        connecting_ = id;
        return;
    }
    link.open = true;
    link.real = false;
    link.type = type;
    link.host = host;
    link.remotePort = rport;
    // A simulated link without a local port takes the next counter value, and the counter wraps to
    // 4096 once it passes 65000.
    link.localPort = lport ? lport : nextLocalPort_++;
    if (nextLocalPort_ > 65000)
        nextLocalPort_ = 4096;
    link.fromServer = false;
    sayAt_ += randRange(20, 80);  // the TCP handshake
    ok((run_.mux ? num(id) + "," : QByteArray()) + "CONNECT\r\n");
}

void SimModule::cmdClose(const QByteArray& rest, bool hasParams)
{
    if (!run_.mux) {
        // In single mode CIPCLOSE takes no parameters and closes link 0.
        if (hasParams || !run_.links[0].open) {
            error();
            return;
        }
        QByteArray text;
        closeLink(0, text);
        ok(text);
        return;
    }
    int id = 0;
    // The raw text after '=' is read as one unquoted integer; id 5 closes every link.
    if (!hasParams || !intParam(Param{false, rest}, id, 0, 5)) {
        error();
        return;
    }
    QByteArray text;
    if (id == 5) {
        closeAllLinks(text);
    } else if (run_.links[id].open) {
        closeLink(id, text);
    } else {
        error();
        return;
    }
    ok(text);
}

void SimModule::cmdSend(const QByteArray& rest, bool hasParams)
{
    // The bare form needs transparent mode, single-connection mode and an open link 0; after the
    // prompt, input switches to Transparent.
    if (!hasParams) {
        // Transparent transmission: everything after the prompt is data.
        if (!run_.transparentMode || run_.mux || !run_.links[0].open) {
            error();
            return;
        }
        ok();
        say("\r\n>");
        run_.input = Input::Transparent;
        return;
    }
    Params p;
    int id = 0, length = 0;
    const bool parsed = parseParams(rest, p);
    // The length form is refused in transparent mode. Mux mode needs an id and a length, single
    // mode a length only (id stays 0), each length within 1..kMaxSendLength.
    const bool valid = parsed && !run_.transparentMode
        && (run_.mux ? p.size() == 2 && intParam(p[0], id, 0, 4) && intParam(p[1], length, 1, kMaxSendLength)
                     : p.size() == 1 && intParam(p[0], length, 1, kMaxSendLength));
    if (!valid || !run_.links[id].open) {
        error();
        return;
    }
    ok();
    say("> ");
    // These fields tell the data handler which link the bytes are for and how many to collect
    // after the prompt.
    run_.input = Input::SendData;
    run_.sendLink = id;
    run_.sendData.clear();
    run_.sendRemaining = length;
    run_.sendTotal = length;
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
        sayAt_ += kPingTimeout;
        error("+timeout\r\n");
    } else {
        const int ms = randRange(8, 60);
        sayAt_ += ms;
        ok("+" + num(ms) + "\r\n");
    }
    // The module stays busy until the ping answer is due.
    busyUntil_ = sayAt_;
}

// ---------------------------------------------------------------- real links

void SimModule::netOpened(int link, bool okay, int localPort, qint64 nowMs)
{
    // Time is the later of the given time and now_, so a stale timestamp never moves the clock
    // back; every net* callback does the same.
    const qint64 now = qMax(nowMs, now_);
    now_ = now;
    // The call is ignored unless the link is in range and still waiting for its socket, so a late
    // or repeated report does nothing.
    if (link < 0 || link >= int(run_.links.size()) || !run_.links[link].connecting)
        return;
    Link& l = run_.links[link];
    l.connecting = false;
    if (connecting_ == link)
        connecting_ = -1;
    // The answer goes at cursor(now) instead of the older sayAt_, and tail_ is then raised to
    // cover it.
    sayAt_ = cursor(now);
    if (okay) {
        l.open = true;
        l.localPort = localPort;
        ok((run_.mux ? num(link) + "," : QByteArray()) + "CONNECT\r\n");
    } else {
        // A failed open leaves the link closed and no longer real.
        l.real = false;
        error();
    }
    tail_ = qMax(tail_, sayAt_);
}

void SimModule::netReceived(int link, const QByteArray& data, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, now_);
    now_ = now;
    if (link < 0 || link >= int(run_.links.size()) || !run_.links[link].open || !run_.links[link].real
        || data.isEmpty())
        return;
    const qint64 at = cursor(now);
    // Received data is cut into +IPD frames of at most kMaxIpdChunk bytes, each with its own
    // header; data of 2.5 times kMaxIpdChunk gives two full frames and one half frame.
    if (run_.input == Input::Transparent && link == 0) {
        enqueue(at, data);  // transparent: the bytes as they came
        return;
    }
    for (qsizetype pos = 0; pos < data.size(); pos += kMaxIpdChunk) {
        const QByteArray chunk = data.mid(pos, kMaxIpdChunk);
        enqueue(at, "\r\n+IPD," + (run_.mux ? num(link) + "," : QByteArray()) + num(chunk.size()) + ":" + chunk);
    }
}

void SimModule::netClosed(int link, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, now_);
    now_ = now;
    if (link < 0 || link >= int(run_.links.size()) || !run_.links[link].open || !run_.links[link].real)
        return;
    QByteArray text;
    run_.links[link].real = false;  // the socket is gone already: nothing to close
    closeLink(link, text);
    // Losing link 0 ends transparent mode, and the close text is enqueued at the current cursor.
    if (run_.input == Input::Transparent && link == 0)
        run_.input = Input::Command;
    enqueue(cursor(now), text);
}

int SimModule::netAccepted(const QByteArray& host, int remotePort, int localPort, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, now_);
    now_ = now;
    // A connection is turned away unless the server is on in mux mode and now is not before
    // deafUntil_.
    if (!run_.serverOn || !run_.mux || now < deafUntil_)
        return -1;
    // The lowest id that is neither open nor connecting is taken; -1 tells the driver to refuse
    // the client.
    for (int id = 0; id < int(run_.links.size()); ++id) {
        Link& l = run_.links[id];
        if (l.open || l.connecting)
            continue;
        l = Link{};
        l.open = true;
        l.real = true;
        l.type = "TCP";
        l.host = host;
        l.remotePort = remotePort;
        l.localPort = localPort;
        l.fromServer = true;
        enqueue(cursor(now), num(id) + ",CONNECT\r\n");
        return id;
    }
    return -1;
}

}  // namespace wn
