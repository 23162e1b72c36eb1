#include "sim/module.h"
#include "sim/module_internal.h"
#include "sim/network.h"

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
            } else if (m_net && !m_net->listen(b)) {
                // The port is taken on this computer: the server would not be reachable.
                error("bind fail\r\n");
            } else {
                m_serverOn = true;
                m_serverPort = b;
                ok();
            }
        } else if (p.size() == 1) {
            m_serverOn = false;
            QByteArray text;
            if (m_net) {
                m_net->stopListening();
                // Clients of a real server lose their connection with it.
                for (int id = 0; id < int(m_links.size()); ++id) {
                    if (m_links[id].open && m_links[id].real && m_links[id].fromServer)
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
    // anything else needs the station to be on an access point. This computer
    // counts as a client of the module's network while the soft AP is up.
    const bool real = m_net && m_net->isReal(host);
    const bool local = host.startsWith("192.168.4.");
    if (real ? !(softApMode() || joined()) : local ? !softApMode() : !joined()) {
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
    if (real) {
        // The answer waits for the socket (netOpened); the module is busy until then.
        if (!m_net->open(id, type, host, rport, lport)) {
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
        m_connecting = id;
        return;
    }
    link.open = true;
    link.real = false;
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
        QByteArray text;
        closeLink(0, text);
        ok(text);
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
        closeLink(id, text);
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
    m_sendLink = id;
    m_sendData.clear();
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


// ---------------------------------------------------------------- real links

void SimModule::netOpened(int link, bool okay, int localPort, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, m_now);
    m_now = now;
    if (link < 0 || link >= int(m_links.size()) || !m_links[link].connecting)
        return;
    Link& l = m_links[link];
    l.connecting = false;
    if (m_connecting == link)
        m_connecting = -1;
    m_sayAt = cursor(now);
    if (okay) {
        l.open = true;
        l.localPort = localPort;
        ok((m_mux ? num(link) + "," : QByteArray()) + "CONNECT\r\n");
    } else {
        l.real = false;
        error();
    }
    m_tail = qMax(m_tail, m_sayAt);
}

void SimModule::netReceived(int link, const QByteArray& data, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, m_now);
    m_now = now;
    if (link < 0 || link >= int(m_links.size()) || !m_links[link].open || !m_links[link].real || data.isEmpty())
        return;
    const qint64 at = cursor(now);
    if (m_input == Input::Transparent && link == 0) {
        enqueue(at, data); // transparent: the bytes as they came
        return;
    }
    for (qsizetype pos = 0; pos < data.size(); pos += kMaxIpdChunk) {
        const QByteArray chunk = data.mid(pos, kMaxIpdChunk);
        enqueue(at, "\r\n+IPD," + (m_mux ? num(link) + "," : QByteArray()) + num(chunk.size()) + ":" + chunk);
    }
}

void SimModule::netClosed(int link, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, m_now);
    m_now = now;
    if (link < 0 || link >= int(m_links.size()) || !m_links[link].open || !m_links[link].real)
        return;
    QByteArray text;
    m_links[link].real = false; // the socket is gone already: nothing to close
    closeLink(link, text);
    if (m_input == Input::Transparent && link == 0)
        m_input = Input::Command;
    enqueue(cursor(now), text);
}

int SimModule::netAccepted(const QByteArray& host, int remotePort, int localPort, qint64 nowMs)
{
    const qint64 now = qMax(nowMs, m_now);
    m_now = now;
    if (!m_serverOn || !m_mux || now < m_deafUntil)
        return -1;
    for (int id = 0; id < int(m_links.size()); ++id) {
        Link& l = m_links[id];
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
