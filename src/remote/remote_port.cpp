#include "remote/remote_port.h"

#include <QEventLoop>
#include <algorithm>
#include <utility>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace wn {

using namespace rfc2217;

namespace {

QString parityText(LineSettings::Parity p)
{
    switch (p) {
    case LineSettings::Parity::None:
        return QStringLiteral("无");
    case LineSettings::Parity::Odd:
        return QStringLiteral("奇");
    case LineSettings::Parity::Even:
        return QStringLiteral("偶");
    case LineSettings::Parity::Mark:
        return QStringLiteral("Mark");
    case LineSettings::Parity::Space:
        return QStringLiteral("Space");
    }
    return {};
}

quint8 parityValue(LineSettings::Parity p)
{
    switch (p) {
    case LineSettings::Parity::None:
        return kParityNone;
    case LineSettings::Parity::Odd:
        return kParityOdd;
    case LineSettings::Parity::Even:
        return kParityEven;
    case LineSettings::Parity::Mark:
        return kParityMark;
    case LineSettings::Parity::Space:
        return kParitySpace;
    }
    return kParityNone;
}

quint8 stopValue(LineSettings::Stop s)
{
    switch (s) {
    case LineSettings::Stop::One:
        return kStopOne;
    case LineSettings::Stop::OneAndHalf:
        return kStopOneAndHalf;
    case LineSettings::Stop::Two:
        return kStopTwo;
    }
    return kStopOne;
}

QString stopText(LineSettings::Stop s)
{
    return s == LineSettings::Stop::One ? QStringLiteral("1")
        : s == LineSettings::Stop::Two  ? QStringLiteral("2")
                                        : QStringLiteral("1.5");
}

quint8 flowValue(LineSettings::Flow f)
{
    return f == LineSettings::Flow::RtsCts ? kFlowHardware
        : f == LineSettings::Flow::XonXoff ? kFlowXonXoff
                                           : kFlowNone;
}

QString flowText(LineSettings::Flow f)
{
    return f == LineSettings::Flow::RtsCts ? QStringLiteral("RTS/CTS")
        : f == LineSettings::Flow::XonXoff ? QStringLiteral("XON/XOFF")
                                           : QStringLiteral("无");
}

// Which of SET-CONTROL's groups a value belongs to (outbound flow, break, DTR, RTS, inbound
// flow): a server may answer requests of different groups in another order than they went.
int controlGroup(quint8 v)
{
    return v <= kFlowHardware ? 0 : v <= kBreakOff ? 1 : v <= kDtrOff ? 2 : v <= kRtsOff ? 3 : 4;
}

QString answerText(const Answer& a)
{
    if (a.command == kSetBaudRate)
        return a.baud() ? QString::number(*a.baud()) : QStringLiteral("空");
    return a.byte() ? QString::number(*a.byte()) : QStringLiteral("空");
}

}  // namespace

RemoteSerialPort::RemoteSerialPort(QObject* parent) : ISerialPort(parent)
{
    openTimer_.setSingleShot(true);
    connect(&openTimer_, &QTimer::timeout, this, [this] {
        const QString where = remoteEndpoint(address_);
        if (phase_ == Phase::Connecting) {
            failOpen(QStringLiteral("连接 %1 超时（%2 秒内没有连上）：主机不可达，或被防火墙挡住。")
                         .arg(where)
                         .arg(connectMs_ / 1000.0));
        } else if (phase_ == Phase::Negotiating && !client_.comPortAgreed()) {
            failOpen(QStringLiteral("服务器 %1 在 %2 秒内没有回应 RFC 2217 协商：它可能是原始 TCP 端口（请改用 "
                                    "socket://），或不是串口服务器。")
                         .arg(where)
                         .arg(negotiationMs_ / 1000.0));
        } else if (phase_ == Phase::Negotiating) {
            QStringList missing;
            for (const Awaited& a : awaited_)
                if (a.mandatory)
                    missing << a.what;
            failOpen(QStringLiteral("服务器 %1 在 %2 秒内没有确认这些设置：%3。")
                         .arg(where)
                         .arg(negotiationMs_ / 1000.0)
                         .arg(missing.join(QStringLiteral("、"))));
        }
    });
    connect(&watchdog_, &QTimer::timeout, this, &RemoteSerialPort::onWatchdog);
    linger_.setSingleShot(true);
    connect(&linger_, &QTimer::timeout, this, [this] {
        if (phase_ != Phase::Closed)
            return;
        socket_.abort();
        reset();
    });
    pacing_.setSingleShot(true);
    connect(&pacing_, &QTimer::timeout, this, [this] {
        // What waited in the system meanwhile is read now, all of it in one go.
        socket_.setReadBufferSize(0);
        if (!pendingRead_)
            return;
        pendingRead_ = false;
        if (!socket_.waitForReadyRead(0))
            onReadable();  // nothing more: the byte the socket held
    });
    connect(&socket_, &QTcpSocket::connected, this, &RemoteSerialPort::onConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &RemoteSerialPort::onReadable);
    connect(&socket_, &QTcpSocket::bytesWritten, this, &RemoteSerialPort::onWritten);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &RemoteSerialPort::onSocketError);
    connect(&socket_, &QTcpSocket::disconnected, this, &RemoteSerialPort::onSocketError);
}

RemoteSerialPort::~RemoteSerialPort()
{
    socket_.disconnect(this);
    socket_.abort();
}

void RemoteSerialPort::setTimeouts(int connectMs, int negotiationMs, int watchdogMs)
{
    connectMs_ = connectMs;
    negotiationMs_ = negotiationMs;
    watchdogMs_ = watchdogMs;
}

void RemoteSerialPort::resetSession()
{
    openTimer_.stop();
    watchdog_.stop();
    pacing_.stop();
    socket_.setReadBufferSize(0);
    in_.clear();
    awaited_.clear();
    settingsSent_ = heard_ = probed_ = failedOnce_ = pendingRead_ = false;
}

void RemoteSerialPort::reset()
{
    resetSession();
    linger_.stop();
    lingering_ = false;
    client_ = Client();
    inFlight_.clear();
    lines_ = kDefaultLines;
    asked_ = kDefaultLines;
    modem_ = {};
    probesOut_ = 0;
}

QString RemoteSerialPort::settingsProblem(const QString& portName, const LineSettings& settings) const
{
    Q_UNUSED(portName);
    return lineFormatProblem(settings);
}

bool RemoteSerialPort::open(const QString& portName, const LineSettings& settings)
{
    if (loop_) {
        // Asked again while the first open still waits (from a timer of the window).
        reason_ = QStringLiteral("上一次连接还没有结束。");
        return false;
    }
    if (phase_ != Phase::Closed)
        close();
    reason_.clear();
    failReason_.clear();
    refusals_.clear();
    QString why;
    const auto address = parseRemotePortName(portName, &why);
    if (QString problem = settingsProblem(portName, settings); address && !problem.isEmpty()) {
        // Refused before the server is asked; a connection kept for a reopen stays kept.
        reason_ = std::move(problem);
        return false;
    }
    // The connection just closed is taken again for the same port (a new baud rate): a server
    // frees a port only some time after its client left, and turns a new client away meanwhile.
    const bool reuse =
        lingering_ && address && *address == address_ && socket_.state() == QAbstractSocket::ConnectedState;
    if (!reuse) {
        socket_.abort();
        reset();
    }
    linger_.stop();
    lingering_ = false;
    if (!address) {
        reason_ = why;
        return false;
    }
    address_ = *address;
    settings_ = settings;
    if (settings.linesAtOpen)
        lines_ = asked_ = *settings.linesAtOpen;
    if (reuse && address_.kind == RemoteAddress::Kind::Socket) {
        phase_ = Phase::Open;
    } else if (reuse) {
        phase_ = Phase::Negotiating;
        openTimer_.start(negotiationMs_);
        sendSettings();
    } else {
        phase_ = Phase::Connecting;
        openTimer_.start(connectMs_);
        socket_.connectToHost(address_.host, address_.port);
    }
    if (phase_ == Phase::Connecting || phase_ == Phase::Negotiating) {
        QEventLoop loop;
        loop_ = &loop;
        // The window stays live meanwhile (a reconnect's attempts too): an open asked for while
        // this one runs is refused above, a close cancels this one.
        loop.exec();
        loop_ = nullptr;
    }
    openTimer_.stop();
    if (phase_ != Phase::Open) {
        if (reason_.isEmpty())
            reason_ = QStringLiteral("连接被取消。");
        socket_.abort();
        reset();
        phase_ = Phase::Closed;
        return false;
    }
    if (address_.kind == RemoteAddress::Kind::Rfc2217 && watchdogMs_ > 0)
        watchdog_.start(watchdogMs_);
    if (!in_.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isOpen() && !in_.isEmpty())
                    emit readyRead();
            },
            Qt::QueuedConnection);
    return true;
}

void RemoteSerialPort::close()
{
    const bool wasOpening = phase_ == Phase::Connecting || phase_ == Phase::Negotiating;
    const bool keep = phase_ == Phase::Open && !failedOnce_ && socket_.state() == QAbstractSocket::ConnectedState;
    phase_ = Phase::Closed;
    if (keep) {
        // Kept a moment for a reopen at once; what arrives meanwhile is dropped, as a closed
        // local port drops it.
        resetSession();
        lingering_ = true;
        linger_.start(kLingerMs);
    } else {
        socket_.abort();
        reset();
    }
    if (wasOpening && loop_)
        loop_->quit();
}

void RemoteSerialPort::onConnected()
{
    if (phase_ != Phase::Connecting)
        return;
    // Each request leaves at once (the reset pulse's timing is kept to the millisecond), and a
    // peer that vanishes without a word is found by the system too.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    const int fd = int(socket_.socketDescriptor());
    const int idle = 5, interval = 2, count = 3;
    const unsigned int unacked = 15000;  // ms a sent byte may stay unacknowledged
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacked, sizeof unacked);
#endif
    if (address_.kind == RemoteAddress::Kind::Socket) {
        finishOpen();
        return;
    }
    phase_ = Phase::Negotiating;
    openTimer_.start(negotiationMs_);
    sendWire(client_.start(), 0);
}

void RemoteSerialPort::sendSettings()
{
    settingsSent_ = true;
    QByteArray out;
    auto ask = [&](quint8 command, const QByteArray& value, const QString& what, bool mandatory) {
        out += request(command, value);
        awaited_.push_back({command, value, what, mandatory});
    };
    auto control = [](quint8 v) { return QByteArray(1, char(v)); };
    const bool rtsByFlow = settings_.flow == LineSettings::Flow::RtsCts;
    // The chosen lines first, as a local open sets them before anything else. A server that
    // cannot set them (a pseudo-terminal behind it) does not stop the open: a local port's
    // refusal of the lines is harmless too.
    if (settings_.linesAtOpen) {
        ask(kSetControl, control(settings_.linesAtOpen->dtr ? kDtrOn : kDtrOff), QStringLiteral("DTR"), false);
        if (!rtsByFlow)
            ask(kSetControl, control(settings_.linesAtOpen->rts ? kRtsOn : kRtsOff), QStringLiteral("RTS"), false);
    }
    QByteArray baud(4, '\0');
    const auto b = quint32(settings_.baud);
    baud[0] = char(b >> 24);
    baud[1] = char(b >> 16);
    baud[2] = char(b >> 8);
    baud[3] = char(b);
    ask(kSetBaudRate, baud, QStringLiteral("波特率 %1").arg(settings_.baud), true);
    ask(kSetDataSize, control(quint8(settings_.dataBits)), QStringLiteral("数据位 %1").arg(settings_.dataBits), true);
    ask(kSetParity, control(parityValue(settings_.parity)),
        QStringLiteral("校验“%1”").arg(parityText(settings_.parity)), true);
    ask(kSetStopSize, control(stopValue(settings_.stop)), QStringLiteral("停止位 %1").arg(stopText(settings_.stop)),
        true);
    // Flow control the server leaves off is what was asked; anything else must be confirmed.
    ask(kSetControl, control(flowValue(settings_.flow)), QStringLiteral("流控“%1”").arg(flowText(settings_.flow)),
        settings_.flow != LineSettings::Flow::None);
    if (!settings_.linesAtOpen) {
        ask(kSetControl, control(kDtrRequest), QStringLiteral("DTR"), false);
        ask(kSetControl, control(kRtsRequest), QStringLiteral("RTS"), false);
    }
    out += requestByte(kSetModemStateMask, 0xFF);
    // What waited at the server from before this connection is not this session's.
    out += requestByte(kPurgeData, kPurgeBoth);
    sendWire(out, 0);
}

void RemoteSerialPort::takeAnswers(const QList<Answer>& answers)
{
    for (const Answer& a : answers) {
        // A watchdog's question from before is answered before anything asked since.
        if (a.command == kSetBaudRate && probesOut_ > 0) {
            --probesOut_;
            continue;
        }
        if (a.command == kSetControl && a.byte()) {
            const quint8 v = *a.byte();
            if (v == kDtrOn || v == kDtrOff)
                lines_.dtr = v == kDtrOn;
            if (v == kRtsOn || v == kRtsOff)
                lines_.rts = v == kRtsOn;
        }
        // The request this answers: the first one waiting with the same command (and for
        // SET-CONTROL, of the same group). Servers answer as each request is done, not in order.
        const auto it = std::find_if(awaited_.begin(), awaited_.end(), [&](const Awaited& w) {
            return w.command == a.command
                && (a.command != kSetControl || !a.byte() || w.value.isEmpty()
                    || controlGroup(*a.byte()) == controlGroup(quint8(w.value[0])));
        });
        if (it == awaited_.end()) {
            if (a.command == kSetControl && a.byte()) {
                const quint8 v = *a.byte();
                if ((v == kDtrOn || v == kDtrOff) && (v == kDtrOn) != asked_.dtr)
                    refusals_ = QStringLiteral("服务器没有把 DTR 设为%1。")
                                    .arg(asked_.dtr ? QStringLiteral("有效") : QStringLiteral("无效"));
                if ((v == kRtsOn || v == kRtsOff) && (v == kRtsOn) != asked_.rts)
                    refusals_ = QStringLiteral("服务器没有把 RTS 设为%1。")
                                    .arg(asked_.rts ? QStringLiteral("有效") : QStringLiteral("无效"));
            }
            continue;
        }
        const Awaited w = *it;
        awaited_.erase(it);
        const bool query =
            w.command == kSetControl && (quint8(w.value[0]) == kDtrRequest || quint8(w.value[0]) == kRtsRequest);
        if (query)
            continue;
        const bool same = a.command == kSetBaudRate ? a.value.left(4) == w.value : a.value.left(1) == w.value;
        if (same)
            continue;
        if (!w.mandatory) {
            refusals_ = QStringLiteral("服务器不接受%1（它答 %2）。").arg(w.what, answerText(a));
            continue;
        }
        if (phase_ == Phase::Negotiating) {
            // Said as a local port says a setting it refuses.
            failOpen(QStringLiteral("端口不接受%1。服务器 %2 答：%3。")
                         .arg(w.what, remoteEndpoint(address_), answerText(a)));
            return;
        }
    }
}

void RemoteSerialPort::onReadable()
{
    if (paceMs_ > 0 && pacing_.isActive() && phase_ == Phase::Open && !failedOnce_) {
        // Held back: the socket stops reading once it holds a byte, and the rest waits in the
        // system until the period is over (one wake-up per period, as a paced local port).
        pendingRead_ = true;
        return;
    }
    const QByteArray bytes = socket_.readAll();
    if (lingering_ && address_.kind == RemoteAddress::Kind::Rfc2217) {
        // Closed, but the session goes on until the connection is let go: its negotiation is
        // answered and its answers read, the data dropped.
        Received r = client_.feed(bytes);
        if (!r.reply.isEmpty())
            sendWire(r.reply, 0);
        for (const Answer& a : r.answers)
            if (a.command == kSetBaudRate && probesOut_ > 0)
                --probesOut_;
        return;
    }
    if (bytes.isEmpty() || phase_ == Phase::Closed || failedOnce_)
        return;
    heard_ = true;
    if (address_.kind == RemoteAddress::Kind::Socket) {
        in_ += bytes;
    } else {
        Received r = client_.feed(bytes);
        if (!r.reply.isEmpty())
            sendWire(r.reply, 0);
        in_ += r.data;
        if (r.modemState) {
            const quint8 m = *r.modemState;
            modem_ = {true, bool(m & kModemCts), bool(m & kModemDsr), bool(m & kModemDcd), bool(m & kModemRi)};
        }
        if (!r.answers.isEmpty())
            takeAnswers(r.answers);
        if (phase_ == Phase::Negotiating) {
            if (client_.comPortRefused()) {
                failOpen(QStringLiteral("服务器 %1 不接受 RFC 2217 的串口选项（COM-PORT）：它可能是 Telnet "
                                        "或原始 TCP 端口，请改用 socket://。")
                             .arg(remoteEndpoint(address_)));
                return;
            }
            if (client_.comPortAgreed() && !settingsSent_)
                sendSettings();
            if (settingsSent_
                && std::none_of(awaited_.begin(), awaited_.end(), [](const Awaited& w) { return w.mandatory; }))
                finishOpen();
            return;
        }
    }
    if (phase_ != Phase::Open || in_.isEmpty())
        return;
    if (paceMs_ > 0) {
        pacing_.start(paceMs_);
        socket_.setReadBufferSize(1);
    }
    emit readyRead();
}

void RemoteSerialPort::finishOpen()
{
    phase_ = Phase::Open;
    openTimer_.stop();
    if (loop_)
        loop_->quit();
}

void RemoteSerialPort::failOpen(const QString& why)
{
    reason_ = why;
    phase_ = Phase::Closed;
    openTimer_.stop();
    if (loop_)
        loop_->quit();
}

void RemoteSerialPort::failOpenPort(const QString& why)
{
    if (failedOnce_)
        return;
    failedOnce_ = true;
    failReason_ = why;
    watchdog_.stop();
    pacing_.stop();
    // Still open for its owner until it closes it, as a local port that failed.
    emit failed();
}

QString RemoteSerialPort::socketErrorText() const
{
    const QString where = remoteEndpoint(address_);
    switch (socket_.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝：%1 上没有服务在监听（ser2net 没有运行，或端口号不对）。").arg(where);
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("找不到主机“%1”：名称无法解析（拼写错误，或不在这个网络上）。").arg(address_.host);
    case QAbstractSocket::RemoteHostClosedError:
        return phase_ == Phase::Open
            ? QStringLiteral("服务器 %1 关闭了连接（串口服务器停止，或端口被交给了别的客户端）。").arg(where)
            : QStringLiteral("服务器 %1 在协商时关闭了连接（端口可能正被别的客户端使用）。").arg(where);
    default:
        break;
    }
    if (socket_.state() == QAbstractSocket::UnconnectedState && socket_.error() == QAbstractSocket::UnknownSocketError)
        return QStringLiteral("服务器 %1 关闭了连接。").arg(where);
    return QStringLiteral("与 %1 的网络连接出错：%2").arg(where, socket_.errorString());
}

void RemoteSerialPort::onSocketError()
{
    if (lingering_) {
        socket_.abort();
        reset();
        return;
    }
    if (phase_ == Phase::Connecting || phase_ == Phase::Negotiating)
        failOpen(socketErrorText());
    else if (phase_ == Phase::Open)
        failOpenPort(socketErrorText());
}

void RemoteSerialPort::onWatchdog()
{
    if (phase_ != Phase::Open || failedOnce_)
        return;
    if (heard_) {
        heard_ = probed_ = false;
        return;
    }
    if (!probed_) {
        // Asking the baud rate changes nothing at the server and is always answered.
        sendWire(requestBaud(0), 0);
        probed_ = true;
        ++probesOut_;
        return;
    }
    failOpenPort(QStringLiteral("网络中断：服务器 %1 在 %2 秒内没有任何回应（网线、Wi-Fi 或 VPN 断开？）。")
                     .arg(remoteEndpoint(address_))
                     .arg(2 * watchdogMs_ / 1000.0));
}

void RemoteSerialPort::sendWire(const QByteArray& wire, qint64 dataBytes)
{
    if (wire.isEmpty())
        return;
    inFlight_.emplace_back(wire.size(), dataBytes);
    socket_.write(wire);
}

void RemoteSerialPort::onWritten(qint64 wireBytes)
{
    qint64 data = 0;
    while (wireBytes > 0 && !inFlight_.empty()) {
        auto& [wire, held] = inFlight_.front();
        const qint64 take = std::min(wireBytes, wire);
        wire -= take;
        wireBytes -= take;
        if (wire > 0)
            break;
        data += held;
        inFlight_.pop_front();
    }
    if (data > 0 && isOpen())
        emit bytesWritten(data);
}

qint64 RemoteSerialPort::write(const QByteArray& bytes)
{
    if (!isOpen() || failedOnce_)
        return -1;
    if (bytes.isEmpty())
        return 0;
    sendWire(address_.kind == RemoteAddress::Kind::Rfc2217 ? escapeData(bytes) : bytes, bytes.size());
    return bytes.size();
}

QByteArray RemoteSerialPort::readAll()
{
    return std::exchange(in_, {});
}

void RemoteSerialPort::setReadPacing(int ms)
{
    paceMs_ = std::max(0, ms);
    if (paceMs_ == 0 && pacing_.isActive()) {
        pacing_.stop();
        socket_.setReadBufferSize(0);
        if (std::exchange(pendingRead_, false) && !socket_.waitForReadyRead(0))
            onReadable();
    }
}

void RemoteSerialPort::sendControl(quint8 value)
{
    sendWire(requestByte(kSetControl, value), 0);
}

bool RemoteSerialPort::setDataTerminalReady(bool on)
{
    if (!isOpen() || failedOnce_ || address_.kind != RemoteAddress::Kind::Rfc2217)
        return false;
    asked_.dtr = on;
    sendControl(on ? kDtrOn : kDtrOff);
    return true;
}

bool RemoteSerialPort::setRequestToSend(bool on)
{
    if (!isOpen() || failedOnce_ || address_.kind != RemoteAddress::Kind::Rfc2217)
        return false;
    asked_.rts = on;
    sendControl(on ? kRtsOn : kRtsOff);
    return true;
}

bool RemoteSerialPort::setControlLines(ControlLines lines)
{
    if (!isOpen() || failedOnce_ || address_.kind != RemoteAddress::Kind::Rfc2217)
        return false;
    // Both requests in one segment: the server applies them back to back.
    asked_ = lines;
    sendWire(requestByte(kSetControl, lines.dtr ? kDtrOn : kDtrOff)
                 + requestByte(kSetControl, lines.rts ? kRtsOn : kRtsOff),
             0);
    return true;
}

std::optional<ControlLines> RemoteSerialPort::controlLines() const
{
    if (!isOpen() || address_.kind != RemoteAddress::Kind::Rfc2217)
        return std::nullopt;
    return lines_;
}

bool RemoteSerialPort::setBreakEnabled(bool on)
{
    if (!isOpen() || failedOnce_ || address_.kind != RemoteAddress::Kind::Rfc2217)
        return false;
    sendControl(on ? kBreakOn : kBreakOff);
    return true;
}

}  // namespace wn
