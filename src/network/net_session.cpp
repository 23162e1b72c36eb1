#include "network/net_session.h"

#include <QRegularExpression>

#include "core/line_ends.h"

namespace wn {

NetSession::NetSession(INetLink& link, IDialogs& dialogs, ILog& log, AddressSource localAddresses, QObject* parent)
    : QObject(parent), link_(link), dialogs_(dialogs), log_(log), localAddresses_(std::move(localAddresses))
{
    connect(&link_, &INetLink::peerConnected, this, &NetSession::onPeerConnected);
    connect(&link_, &INetLink::peerDisconnected, this, &NetSession::onPeerDisconnected);
    connect(&link_, &INetLink::received, this, &NetSession::onReceived);
    connect(&link_, &INetLink::failed, this, [this](const QString& reason) {
        if (!active_)
            return;
        if (mode_ == NetMode::TcpClient && peers_.isEmpty()) {
            line(QStringLiteral("连接失败：") + reason);
            link_.closeAll();
            setActive(false);
        } else {
            line(reason);
        }
    });
}

bool NetSession::parsePort(const QString& text, quint16* port)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return false;
    const int v = t.toInt();
    if (v < 1 || v > 65535)
        return false;
    *port = quint16(v);
    return true;
}

bool NetSession::parseAddress(const QString& text, QHostAddress* address)
{
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const auto m = dotted.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    quint32 v = 0;
    for (int i = 1; i <= 4; ++i) {
        const int part = m.captured(i).toInt();
        if (part > 255)
            return false;
        v = (v << 8) | quint32(part);
    }
    *address = QHostAddress(v);
    return true;
}

void NetSession::fail(const QString& text)
{
    dialogs_.message(text, boxTitle(), IDialogs::Icon::Exclamation);
}

void NetSession::line(const QString& text)
{
    log_.append((atLineStart_ ? QString() : QStringLiteral("\n")) + QLatin1Char('[') + text + QStringLiteral("]\n"));
    atLineStart_ = true;
    lastPeer_.clear();
}

void NetSession::setActive(bool on)
{
    if (active_ == on)
        return;
    active_ = on;
    emit activeChanged(on);
}

bool NetSession::checkLocal(const QString& ipText, const QString& portText, QHostAddress* address, quint16* port)
{
    if (!parseAddress(ipText, address)) {
        fail(QStringLiteral("本地IP地址“%1”不是有效的 IPv4 地址。").arg(ipText));
        return false;
    }
    if (*address != QHostAddress(QHostAddress::AnyIPv4) && !address->isLoopback()) {
        const QList<QHostAddress> mine = localAddresses_ ? localAddresses_() : QList<QHostAddress>{};
        if (!mine.contains(*address)) {
            QStringList list;
            for (const QHostAddress& a : mine) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol)
                    list << a.toString();
            }
            list << QStringLiteral("0.0.0.0（本机的全部地址）");
            fail(QStringLiteral("本地IP地址 %1 不是本机的地址，请在“本地IP地址”中填写本机的地址之一：\n%2")
                     .arg(address->toString(), list.join(QLatin1Char('\n'))));
            return false;
        }
    }
    if (!parsePort(portText, port)) {
        fail(QStringLiteral("本地端口号“%1”无效：请填写 1 到 65535 之间的整数。").arg(portText));
        return false;
    }
    return true;
}

bool NetSession::start(const NetRequest& r)
{
    stop();
    mode_ = r.mode;
    QString error;
    if (r.mode == NetMode::TcpClient) {
        QHostAddress remote;
        quint16 port = 0;
        if (!parseAddress(r.remoteIp, &remote)) {
            fail(QStringLiteral("远程IP地址“%1”不是有效的 IPv4 地址。").arg(r.remoteIp));
            return false;
        }
        if (!parsePort(r.remotePort, &port)) {
            fail(QStringLiteral("远程端口号“%1”无效：请填写 1 到 65535 之间的整数。").arg(r.remotePort));
            return false;
        }
        if (!link_.connectTo(remote, port, &error)) {
            fail(QStringLiteral("无法连接 %1：%2").arg(peerName(remote, port), error));
            return false;
        }
        setActive(true);
        line(QStringLiteral("正在连接 ") + peerName(remote, port));
        return true;
    }

    QHostAddress local;
    quint16 localPort = 0;
    if (!checkLocal(r.localIp, r.localPort, &local, &localPort))
        return false;
    if (r.mode == NetMode::TcpServer) {
        if (!link_.listen(local, localPort, &error)) {
            fail(QStringLiteral("无法在 %1 监听：%2").arg(peerName(local, localPort), error));
            return false;
        }
        setActive(true);
        line(QStringLiteral("TCP 服务器在 %1 监听").arg(peerName(local, localPort)));
        return true;
    }

    // UDP: the remote fields are optional; without them replies go to whoever was heard from.
    QHostAddress remote;
    quint16 remotePort = 0;
    const bool hasRemote = !r.remoteIp.trimmed().isEmpty();
    if (hasRemote) {
        if (!parseAddress(r.remoteIp, &remote)) {
            fail(QStringLiteral("远程IP地址“%1”不是有效的 IPv4 地址。").arg(r.remoteIp));
            return false;
        }
        if (!parsePort(r.remotePort, &remotePort)) {
            fail(QStringLiteral("远程端口号“%1”无效：请填写 1 到 65535 之间的整数。").arg(r.remotePort));
            return false;
        }
    }
    if (!link_.bindUdp(local, localPort, &error)) {
        fail(QStringLiteral("无法绑定 UDP %1：%2").arg(peerName(local, localPort), error));
        return false;
    }
    setActive(true);
    line(QStringLiteral("UDP 绑定 %1").arg(peerName(local, localPort)));
    if (hasRemote)
        link_.setUdpTarget(remote, remotePort);
    return true;
}

void NetSession::stop()
{
    link_.closeAll();
    const bool had = !peers_.isEmpty();
    peers_.clear();
    incoming_.clear();
    target_.clear();
    if (active_)
        line(QStringLiteral("已断开"));
    setActive(false);
    if (had)
        emit peersChanged();
}

void NetSession::onPeerConnected(const QString& peer)
{
    if (peers_.contains(peer))
        return;
    peers_.append(peer);
    incoming_.try_emplace(peer);
    line(peer + (mode_ == NetMode::Udp ? QStringLiteral(" (UDP)") : QStringLiteral(" 已连接")));
    emit peersChanged();
}

void NetSession::onPeerDisconnected(const QString& peer)
{
    if (!peers_.removeOne(peer))
        return;
    incoming_.erase(peer);
    line(peer + QStringLiteral(" 已断开"));
    emit peersChanged();
    // A client's one connection ended: nothing is left open.
    if (mode_ == NetMode::TcpClient && peers_.isEmpty()) {
        link_.closeAll();
        setActive(false);
    }
}

void NetSession::onReceived(const QString& peer, const QByteArray& bytes)
{
    received_.add(bytes.size());
    Incoming& in = incoming_[peer];
    QString text = in.decoder.decode(bytes);
    // A CR LF split between two arrivals is one line break.
    if (in.pendingCR && text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    if (text.isEmpty())
        return;
    in.pendingCR = text.endsWith(QLatin1Char('\r'));
    QString out;
    if (peers_.size() > 1 && peer != lastPeer_) {
        if (!atLineStart_)
            out += QLatin1Char('\n');
        out += QLatin1Char('[') + peer + QStringLiteral("] ");
    }
    out += text;
    log_.append(out);
    lastPeer_ = peer;
    atLineStart_ = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
}

bool NetSession::send(const QString& text, bool crlf)
{
    if (peers_.isEmpty()) {
        line(QStringLiteral("没有连接，未发送"));
        return false;
    }
    QStringList to = peers_;
    if (!target_.isEmpty()) {
        if (!peers_.contains(target_)) {
            line(QStringLiteral("目标已断开，未发送"));
            return false;
        }
        to = {target_};
    }
    // Line breaks of the send box go out as CR LF, as on the serial side.
    QString wire = normalizeLineEnds(text);
    wire.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (crlf)
        wire += QStringLiteral("\r\n");
    const QByteArray bytes = encodeText(wire);
    if (bytes.isEmpty()) {
        line(QStringLiteral("发送内容为空，未发送"));
        return false;
    }
    bool any = false;
    for (const QString& peer : to) {
        const qint64 n = link_.send(peer, bytes);
        if (n > 0) {
            sent_.add(n);
            any = true;
        } else {
            line(peer + QStringLiteral(" 发送失败"));
        }
    }
    return any;
}

void NetSession::resetCounters()
{
    sent_.reset();
    received_.reset();
}

}  // namespace wn
