/*
 * Validates the user's connection fields, drives an INetLink through start, send and stop, and
 * turns the link's signals into peer lists, byte counts and log text. start checks the fields,
 * clears the previous session and opens one link mode. The link then reports peers, data and
 * failures through the connected slots, which update peers_, peerState_ and one ReceivePipeline
 * per peer in incoming_. lastSource_ records whose text line is open in the log, and switchTo
 * closes it before anyone else writes. TrackedLog wraps the log and remembers whether its last
 * text ended a line, so later writers know when to add a break.
 */
#include "network/net_session.h"

#include <QDateTime>
#include <QRegularExpression>

#include "core/hex_text.h"
#include "core/line_ends.h"

namespace wn {

// Empty text leaves atLineStart_ unchanged, since the log did not change; text ending in either
// "\n" or "\r" counts as a finished line.
void TrackedLog::append(const QString& text)
{
    if (text.isEmpty())
        return;
    log_.append(text);
    atLineStart_ = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
}

// Follows the same line-start rule as append, but writes through the log's sent path.
void TrackedLog::appendSent(const QString& text)
{
    if (text.isEmpty())
        return;
    log_.appendSent(text);
    atLineStart_ = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
}

// An emptied log is at the start of a line.
void TrackedLog::clear()
{
    log_.clear();
    atLineStart_ = true;
}

// localAddresses may be empty; checkLocal then treats the list of this computer's addresses as
// empty.
NetSession::NetSession(INetLink& link, IDialogs& dialogs, ILog& log, AddressSource localAddresses, QObject* parent)
    : QObject(parent), link_(link), dialogs_(dialogs), log_(log), localAddresses_(std::move(localAddresses))
{
    connect(&link_, &INetLink::peerConnected, this, &NetSession::onPeerConnected);
    connect(&link_, &INetLink::peerDisconnected, this, &NetSession::onPeerDisconnected);
    connect(&link_, &INetLink::received, this, &NetSession::onReceived);
    // Counted as the system takes the bytes, not as they are queued: a packet still queued when
    // the peer hangs up never reaches it.
    connect(&link_, &INetLink::written, this, [this](const QString& peer, qint64 n) {
        // The session total counts every write, even for a peer already dropped; the per-peer
        // total counts only writes to a peer still tracked.
        sent_.add(n);
        if (const auto it = peerState_.find(peer); it != peerState_.end())
            it->second.sent += quint64(n);
        emit countsChanged();
    });
    connect(&link_, &INetLink::failed, this, [this](const QString& reason) {
        // After stop or closeAll, late failures are ignored.
        if (!active_)
            return;
        // A client with no peer yet means the connection attempt itself failed, so the link is
        // closed and the session goes inactive. Once connected, failures are only logged.
        if (mode_ == NetMode::TcpClient && peers_.isEmpty()) {
            line(QStringLiteral("连接失败：") + reason);
            link_.closeAll();
            setActive(false);
        } else if (mode_ == NetMode::Udp && reason.startsWith(QStringLiteral("远程IP地址"))) {
            // The UDP target's name was not found: nothing stays open on a half-made link.
            line(reason);
            stop();
        } else {
            // Any other failure is logged and leaves the session running.
            line(reason);
        }
    });
}

// Splits at the last colon, so "[::1]:5000" gives "[::1]" and 5000, and the brackets are then
// removed to give "::1". A leading colon or a missing colon fails, and so does a port that
// parsePort refuses, such as "0".
bool splitPeerName(const QString& peer, QString* address, quint16* port)
{
    const qsizetype colon = peer.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || !NetSession::parsePort(peer.mid(colon + 1), port))
        return false;
    QString a = peer.left(colon);
    if (a.startsWith(QLatin1Char('[')) && a.endsWith(QLatin1Char(']')))
        a = a.mid(1, a.size() - 2);
    *address = a;
    return true;
}

// Returned in the order of peers_; a peer with no recorded state gets a default entry holding only
// its name.
QList<NetPeerState> NetSession::peerStates() const
{
    QList<NetPeerState> out;
    for (const QString& p : peers_) {
        const auto it = peerState_.find(p);
        out << (it != peerState_.end() ? it->second : NetPeerState{p});
    }
    return out;
}

// After trimming, only 1 to 5 plain digits pass, so signs and inner spaces are refused. For
// example, "00080" gives 80, while "0" and "70000" fail the range check.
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

bool NetSession::parseAnyAddress(const QString& text, QHostAddress* address)
{
    if (parseAddress(text, address))
        return true;
    const QString t = text.trimmed();
    // Only IPv6 here: QHostAddress would also take IPv4 forms such as "1.2" or "0x7f.1".
    if (!t.contains(QLatin1Char(':')))
        return false;
    const QHostAddress a(t);
    if (a.isNull() || a.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    *address = a;
    return true;
}

QString NetSession::parseHost(const QString& text)
{
    const QString t = text.trimmed();
    QHostAddress a;
    if (parseAnyAddress(t, &a))
        return t;
    // Digits and dots alone, or a colon, mean an address that is wrong, not a name.
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]*$"));
    if (t.isEmpty() || t.contains(QLatin1Char(':')) || numeric.match(t).hasMatch())
        return {};
    // Letters (any script: a name in Chinese is looked up as such), digits, dots, hyphens and
    // underscores, labels not empty.
    static const QRegularExpression name(QStringLiteral("^[\\p{L}\\p{N}_-]+(\\.[\\p{L}\\p{N}_-]+)*\\.?$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    if (t.size() > 253 || !name.match(t).hasMatch())
        return {};
    return t;
}

// Shows a dialog only; nothing is written to the log.
void NetSession::fail(const QString& text)
{
    dialogs_.message(text, boxTitle(), IDialogs::Icon::Exclamation);
}

// When the source changes, the previous peer's pipeline closes its line. An empty source means the
// session's own text, which must also begin at the start of a line.
void NetSession::switchTo(const QString& source)
{
    if (source != lastSource_) {
        if (const auto it = incoming_.find(lastSource_); it != incoming_.end())
            it->second->endLine();
        lastSource_ = source;
    }
    if (source.isEmpty() && !log_.atLineStart())
        log_.append(QStringLiteral("\n"));
}

// Bracketed status line with an optional time stamp; switchTo first closes any peer's unfinished
// line.
void NetSession::line(const QString& text)
{
    switchTo(QString());
    const QString stamp = stamps_ ? LineStamper::stampText(QTime::currentTime()) : QString();
    log_.append(stamp + QLatin1Char('[') + text + QStringLiteral("]\n"));
}

// Created on a peer's first data with the current stamp and hex settings, so it matches the
// existing pipelines.
ReceivePipeline& NetSession::pipelineOf(const QString& peer)
{
    auto it = incoming_.find(peer);
    if (it == incoming_.end()) {
        auto p = std::make_unique<ReceivePipeline>(log_);
        p->setTimeStamps(stamps_);
        p->setHexBytesPerLine(hexPerLine_);
        p->setHexView(hex_);
        connect(p.get(), &ReceivePipeline::bytesReceived, this, &NetSession::bytesReceived);
        it = incoming_.emplace(peer, std::move(p)).first;
    }
    return *it->second;
}

void NetSession::setTimeStamps(bool on)
{
    // Stored as well as applied, so pipelines created later use it.
    stamps_ = on;
    for (auto& [peer, p] : incoming_)
        p->setTimeStamps(on);
}

void NetSession::setHexView(bool on, int bytesPerLine)
{
    // The settings are stored before the loops, so pipelines created afterwards use them too.
    hexPerLine_ = bytesPerLine;
    // Only the peer whose line is open may have text to end; the others end theirs first.
    for (auto& [peer, p] : incoming_) {
        if (peer != lastSource_)
            p->endLine();
    }
    hex_ = on;
    for (auto& [peer, p] : incoming_) {
        p->setHexBytesPerLine(bytesPerLine);
        p->setHexView(on);
    }
}

void NetSession::setActive(bool on)
{
    // Emits activeChanged only when the state really changes.
    if (active_ == on)
        return;
    active_ = on;
    emit activeChanged(on);
}

// The host is checked before the port, so only the first bad field is reported.
bool NetSession::checkRemote(const QString& hostText, const QString& portText, QString* host, quint16* port)
{
    *host = parseHost(hostText);
    if (host->isEmpty()) {
        fail(QStringLiteral("远程IP地址“%1”不是有效的 IPv4 地址、IPv6 地址或主机名。").arg(hostText));
        return false;
    }
    if (!parsePort(portText, port)) {
        fail(QStringLiteral("远程端口号“%1”无效：请填写 1 到 65535 之间的整数。").arg(portText));
        return false;
    }
    return true;
}

bool NetSession::checkLocal(const QString& ipText, const QString& portText, QHostAddress* address, quint16* port)
{
    // The one host name that is always this computer, as the remote fields take it.
    if (ipText.trimmed().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        *address = QHostAddress(QHostAddress::LocalHost);
    else if (!parseAnyAddress(ipText, address)) {
        fail(QStringLiteral("本地IP地址“%1”不是有效的 IPv4 地址（也不是 IPv6 地址）。").arg(ipText));
        return false;
    }
    // Wildcard and loopback addresses skip the membership test; any other address must appear in
    // the list from localAddresses_.
    if (*address != QHostAddress(QHostAddress::AnyIPv4) && *address != QHostAddress(QHostAddress::AnyIPv6)
        && !address->isLoopback()) {
        const QList<QHostAddress> mine = localAddresses_ ? localAddresses_() : QList<QHostAddress>{};
        if (!mine.contains(*address)) {
            // The hint lists only this computer's IPv4 addresses, followed by the two wildcards.
            QStringList list;
            for (const QHostAddress& a : mine) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol)
                    list << a.toString();
            }
            list << QStringLiteral("0.0.0.0（本机的全部地址）") << QStringLiteral("::（本机的全部 IPv6 地址）");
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
    // stop first closes the previous link and clears its peers, so signals from the old mode
    // cannot mix with the new one.
    stop();
    mode_ = r.mode;
    localPort_ = 0;
    QString error;
    if (r.mode == NetMode::TcpClient) {
        QString remote;
        quint16 port = 0;
        if (!checkRemote(r.remoteIp, r.remotePort, &remote, &port))
            return false;
        if (!link_.connectTo(remote, port, &error)) {
            fail(QStringLiteral("无法连接 %1：%2").arg(hostPortName(remote, port), error));
            return false;
        }
        // Active from the moment the attempt begins; its outcome arrives later as peerConnected or
        // failed.
        setActive(true);
        line(QStringLiteral("正在连接 ") + hostPortName(remote, port));
        return true;
    }

    QHostAddress local;
    quint16 localPort = 0;
    if (!checkLocal(r.localIp, r.localPort, &local, &localPort))
        return false;
    localPort_ = localPort;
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
    QString remote;
    quint16 remotePort = 0;
    // Only the IP field decides whether a remote is used; when it is empty, the remote port is
    // ignored.
    const bool hasRemote = !r.remoteIp.trimmed().isEmpty();
    if (hasRemote && !checkRemote(r.remoteIp, r.remotePort, &remote, &remotePort))
        return false;
    if (!link_.bindUdp(local, localPort, &error)) {
        fail(QStringLiteral("无法绑定 UDP %1：%2").arg(peerName(local, localPort), error));
        return false;
    }
    setActive(true);
    line(QStringLiteral("UDP 绑定 %1").arg(peerName(local, localPort)));
    // Set after the bind. A name that cannot be looked up fails later through failed, and the
    // failure handler then calls stop.
    if (hasRemote)
        link_.setUdpTarget(remote, remotePort);
    return true;
}

void NetSession::stop()
{
    // Closed first: the link emits nothing afterwards, so no slot can refill the state while it is
    // cleared.
    link_.closeAll();
    const bool had = !peers_.isEmpty();
    const QStringList gone = peers_;
    peers_.clear();
    peerState_.clear();
    incoming_.clear();
    target_.clear();
    // peerWent is emitted after the state is cleared, from a copy of the peer list.
    for (const QString& p : gone)
        emit peerWent(p);
    if (active_)
        line(QStringLiteral("已断开"));
    setActive(false);
    if (had)
        emit peersChanged();
}

void NetSession::onPeerConnected(const QString& peer)
{
    // A peer already listed is ignored, so it does not get a second state entry or log line.
    if (peers_.contains(peer))
        return;
    peers_.append(peer);
    // The connect time comes from wallClock_ when one is set, otherwise from the system clock in
    // milliseconds.
    peerState_[peer] = {peer, wallClock_ ? wallClock_() : QDateTime::currentMSecsSinceEpoch()};
    emit peerCame(peer);
    line(peer + (mode_ == NetMode::Udp ? QStringLiteral(" (UDP)") : QStringLiteral(" 已连接")));
    emit peersChanged();
}

void NetSession::onPeerDisconnected(const QString& peer)
{
    // An unknown peer is ignored.
    if (!peers_.removeOne(peer))
        return;
    line(peer + QStringLiteral(" 已断开"));
    incoming_.erase(peer);
    peerState_.erase(peer);
    emit peerWent(peer);
    emit peersChanged();
    // A client's one connection ended: nothing is left open.
    if (mode_ == NetMode::TcpClient && peers_.isEmpty()) {
        link_.closeAll();
        setActive(false);
    }
}

void NetSession::onReceived(const QString& peer, const QByteArray& bytes)
{
    // Counted before display, so the totals include bytes the pipeline only buffers.
    received_.add(bytes.size());
    if (const auto it = peerState_.find(peer); it != peerState_.end())
        it->second.received += quint64(bytes.size());
    emit peerReceived(peer, bytes);
    emit countsChanged();
    ReceivePipeline& in = pipelineOf(peer);
    if (peer != lastSource_) {
        switchTo(peer);
        // Several peers: each run of text says who sent it, on a line of its own.
        if (peers_.size() > 1) {
            in.endLine();
            if (!log_.atLineStart())
                log_.append(QStringLiteral("\n"));
            in.setLeader(QLatin1Char('[') + peer + QStringLiteral("] "));
        }
    }
    in.take(bytes);
}

bool NetSession::send(const QString& text, bool crlf)
{
    if (peers_.isEmpty()) {
        line(QStringLiteral("没有连接，未发送"));
        return false;
    }
    QStringList to = peers_;
    // A chosen target that has gone is refused rather than widened to all peers.
    if (!target_.isEmpty()) {
        if (!peers_.contains(target_)) {
            line(QStringLiteral("目标已断开，未发送"));
            return false;
        }
        to = {target_};
    }
    // Line breaks of the send box go out as CR LF, as on the serial side.
    QByteArray bytes;
    if (hexSend_) {
        const HexParse hex = parseHexText(text);
        if (!hex.ok()) {
            fail(QStringLiteral("网络数据发送窗口：") + hex.error + QStringLiteral("\n未发送任何内容。"));
            return false;
        }
        bytes = hex.bytes;
    } else {
        QString wire = wireLineEnds(text);
        if (crlf)
            wire += QStringLiteral("\r\n");
        // The peer would get "?" in place of what the user sees: refuse the whole send.
        const QStringList bad = unencodableChars(wire);
        if (!bad.isEmpty()) {
            fail(QStringLiteral("网络数据发送窗口中以下字符无法用 GBK 编码发送，未发送任何内容：\n")
                 + bad.join(QLatin1Char(' ')));
            return false;
        }
        bytes = encodeText(wire);
    }
    // For example, empty text without CR LF, or hex text that yields no bytes.
    if (bytes.isEmpty()) {
        line(QStringLiteral("发送内容为空，未发送"));
        return false;
    }
    bool any = false;
    QStringList went;
    for (const QString& peer : to) {
        // Any positive count counts as sent, and peerSent gets only the first n bytes; the echo
        // still shows the whole message.
        const qint64 n = link_.send(peer, bytes);
        if (n > 0) {
            any = true;
            went << peer;
            emit peerSent(peer, bytes.left(n));
        } else {
            line(peer + QStringLiteral(" 发送失败"));
        }
    }
    if (any)
        showSentLine(went, bytes);
    return any;
}

void NetSession::showSentLine(const QStringList& to, const QByteArray& bytes)
{
    // With echo off, the send still counts; only the log line is skipped.
    if (!showSent_)
        return;
    switchTo(QString());
    // In the order of every line of the log: time, then who, then the text.
    QString head = stamps_ ? LineStamper::stampText(QTime::currentTime()) : QString();
    head += sentMark();
    // Whom it went to, when there was a choice.
    if (peers_.size() > 1)
        head += QLatin1Char('[') + (to.size() == 1 ? to.front() : allPeersText()) + QStringLiteral("] ");
    QString out;
    // The echo is shown as hex whenever either sending or viewing is in hex.
    if (hexSend_ || hex_) {
        out = head + hexPairs(bytes) + QLatin1Char('\n');
    } else {
        QStringList lines = normalizeLineEnds(decodeText(bytes)).split(QLatin1Char('\n'));
        // A final newline leaves an empty last item, so "a\nb\n" splits into "a", "b" and "" and
        // echoes two lines. A lone empty item is kept, so it still prints one line.
        if (lines.size() > 1 && lines.back().isEmpty())
            lines.removeLast();
        for (const QString& l : lines)
            out += head + l + QLatin1Char('\n');
    }
    log_.appendSent(out);
}

// Clears only the session totals; the per-peer counts in peerState_ stay.
void NetSession::resetCounters()
{
    sent_.reset();
    received_.reset();
    emit countsChanged();
}

}  // namespace wn
