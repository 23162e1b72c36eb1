#include "network/net_link.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

#include "platform/error_texts.h"

namespace wn {

QString socketErrorText(QAbstractSocket::SocketError error, const QString& system)
{
    QString chinese;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        chinese = QStringLiteral("连接被拒绝（对方没有在该端口监听）");
        break;
    case QAbstractSocket::RemoteHostClosedError:
        chinese = QStringLiteral("对方关闭了连接");
        break;
    case QAbstractSocket::HostNotFoundError:
        chinese = QStringLiteral("找不到该主机");
        break;
    case QAbstractSocket::SocketAccessError:
        chinese = QStringLiteral("没有权限（1024 以下的端口需要管理员权限）");
        break;
    case QAbstractSocket::AddressInUseError:
        chinese = QStringLiteral("该地址和端口已被占用");
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        chinese = QStringLiteral("该地址不是本机的地址");
        break;
    case QAbstractSocket::SocketTimeoutError:
        chinese = QStringLiteral("连接超时");
        break;
    case QAbstractSocket::NetworkError:
        chinese = QStringLiteral("网络错误（网络不通？）");
        break;
    case QAbstractSocket::SocketResourceError:
        chinese = QStringLiteral("系统资源不足");
        break;
    default:
        chinese = QStringLiteral("网络出错");
        break;
    }
    return withSystemWords(chinese, system);
}

QString peerName(const QHostAddress& address, quint16 port)
{
    // An IPv4 client of a dual-stack socket shows as plain IPv4.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    // "::" would read as 0.0.0.0, which is another socket's address.
    if (ok && address != QHostAddress(QHostAddress::AnyIPv6))
        return QHostAddress(v4).toString() + QLatin1Char(':') + QString::number(port);
    return hostPortName(address.toString(), port);
}

QString hostPortName(const QString& host, quint16 port)
{
    if (host.contains(QLatin1Char(':')))
        return QLatin1Char('[') + host + QStringLiteral("]:") + QString::number(port);
    return host + QLatin1Char(':') + QString::number(port);
}

QString hostNotFoundText(const QString& host, const QString& system)
{
    return withSystemWords(QStringLiteral("远程IP地址“%1”：找不到该主机").arg(host), system);
}

namespace {

// The socket's own watch for incoming bytes (its engine's read notifier).
void watchReads(QTcpSocket* socket, bool on)
{
    for (QSocketNotifier* n : socket->findChildren<QSocketNotifier*>()) {
        if (n->type() == QSocketNotifier::Read)
            n->setEnabled(on);
    }
}

// The peer has closed its side and nothing it sent waits unread: the socket has not heard of it
// yet (that comes with its next read), and bytes written now would go to a peer that never reads
// them. Repeat sending would count such a packet after every hang-up.
bool peerHungUp(const QTcpSocket& socket)
{
#ifdef Q_OS_UNIX
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    char c = 0;
    return ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
#else
    Q_UNUSED(socket);
    return false;
#endif
}

}  // namespace

QtNetLink::QtNetLink(QObject* parent) : INetLink(parent)
{}

QtNetLink::~QtNetLink()
{
    closeAll();
}

bool QtNetLink::listen(const QHostAddress& local, quint16 port, QString* error)
{
    closeAll();
    auto* server = new QTcpServer(this);
    if (!server->listen(local, port)) {
        if (error)
            *error = socketErrorText(server->serverError(), server->errorString());
        delete server;
        return false;
    }
    server_ = server;
    connect(server, &QTcpServer::newConnection, this, [this] {
        while (server_ && server_->hasPendingConnections()) {
            QTcpSocket* socket = server_->nextPendingConnection();
            if (sockets_.size() >= kMaxClients) {
                // Said in the network log, so a client that cannot get in is not a mystery.
                emit failed(QStringLiteral("已拒绝 %1 : 连接数已满 %2")
                                .arg(peerName(socket->peerAddress(), socket->peerPort()))
                                .arg(kMaxClients));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            adopt(socket, peerName(socket->peerAddress(), socket->peerPort()));
        }
    });
    return true;
}

bool QtNetLink::connectTo(const QString& host, quint16 port, QString* error)
{
    Q_UNUSED(error);
    closeAll();
    auto* socket = new QTcpSocket(this);
    connecting_ = socket;
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, socket] {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        emit failed(tr("连接超时"));
    });
    connect(socket, &QTcpSocket::connected, this, [this, socket, timer] {
        timer->stop();
        connecting_ = nullptr;
        disconnect(socket, &QTcpSocket::errorOccurred, this, nullptr);
        // Named by the address it reached (a host name may have several).
        adopt(socket, peerName(socket->peerAddress(), socket->peerPort()));
    });
    const quint64 attempt = ++attempt_;
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, timer, host, attempt] {
        timer->stop();
        const QString reason = socket->error() == QAbstractSocket::HostNotFoundError
            ? hostNotFoundText(host, socket->errorString())
            : socketErrorText(socket->error(), socket->errorString());
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        connecting_ = nullptr;
        // Windows refuses a connection to this computer inside connectToHost itself: the failure
        // is said from the event loop, once the caller knows the attempt has started, and not at
        // all when the attempt was closed or replaced meanwhile.
        QTimer::singleShot(0, this, [this, attempt, reason] {
            if (attempt == attempt_)
                emit failed(reason);
        });
    });
    timer->start(kConnectTimeoutMs);
    // The socket looks a name up itself, without blocking the window.
    const QHostAddress literal(host);
    if (!literal.isNull())
        socket->connectToHost(literal, port);
    else
        socket->connectToHost(host, port);
    return true;
}

void QtNetLink::adopt(QTcpSocket* socket, const QString& peer)
{
    socket->setParent(this);
    // A peer sending at full speed is taken in bounded bites, each one a turn of the event loop;
    // the rest waits in the kernel, which slows the sender down.
    socket->setReadBufferSize(kReadChunk);
    sockets_.insert(peer, socket);
    // Read pacing, as on the serial port: after a small read the socket is not watched for the
    // rest of kReadPacingMs, then everything that waits is read in one go. A peer sending a
    // little every millisecond wakes the window once per pause, not once per piece; the bytes
    // wait in the system's buffer meanwhile. A large read means a fast peer: read straight on.
    auto* resume = new QTimer(socket);
    resume->setSingleShot(true);
    connect(resume, &QTimer::timeout, socket, [socket] { watchReads(socket, true); });
    // When the last large read was: a peer that is flooding also has small reads in between
    // (whenever the window has caught up), which must not pause it.
    auto lastLarge = std::make_shared<QElapsedTimer>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, peer, resume, lastLarge] {
        const QPointer<QTcpSocket> alive(socket);
        const QByteArray bytes = socket->readAll();
        if (bytes.size() >= kFullRead)
            lastLarge->start();
        if (!bytes.isEmpty())
            emit received(peer, bytes);
        const bool flooding = lastLarge->isValid() && lastLarge->elapsed() < kFloodMemoryMs;
        if (alive && !flooding && socket->state() == QAbstractSocket::ConnectedState) {
            watchReads(socket, false);
            resume->start(kReadPacingMs);
        }
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, peer](qint64 n) { emit written(peer, n); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, peer] {
        const QByteArray rest = socket->readAll();
        if (!rest.isEmpty())
            emit received(peer, rest);
        socket->disconnect(this);
        socket->deleteLater();
        if (sockets_.value(peer) == socket)
            sockets_.remove(peer);
        emit peerDisconnected(peer);
    });
    emit peerConnected(peer);
    if (socket->bytesAvailable() > 0)
        emit received(peer, socket->readAll());
}

bool QtNetLink::bindUdp(const QHostAddress& local, quint16 port, QString* error)
{
    closeAll();
    auto* udp = new QUdpSocket(this);
    if (!udp->bind(local, port)) {
        if (error)
            *error = socketErrorText(udp->error(), udp->errorString());
        delete udp;
        return false;
    }
    udp_ = udp;
    connect(udp, &QUdpSocket::readyRead, this, &QtNetLink::onUdpReadable);
    return true;
}

void QtNetLink::setUdpTarget(const QString& host, quint16 port)
{
    if (!udp_)
        return;
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        addUdpTarget(literal, port);
        return;
    }
    // Looked up in the background; the window goes on meanwhile.
    const auto family = udp_->localAddress().protocol();
    lookup_ = QHostInfo::lookupHost(
        host, this, [this, host, port, family, udp = QPointer<QUdpSocket>(udp_)](const QHostInfo& info) {
            lookup_ = -1;
            if (!udp || udp != udp_)
                return;
            for (const QHostAddress& a : info.addresses()) {
                // A socket bound to an IPv4 address reaches only IPv4 ones, an IPv6 one only IPv6.
                if (family != QAbstractSocket::AnyIPProtocol && a.protocol() != family)
                    continue;
                addUdpTarget(a, port);
                return;
            }
            emit failed(hostNotFoundText(host, info.error() == QHostInfo::NoError ? QString() : info.errorString()));
        });
}

void QtNetLink::addUdpTarget(const QHostAddress& remote, quint16 port)
{
    const QString peer = peerName(remote, port);
    if (!udpPeers_.contains(peer)) {
        udpPeers_.insert(peer, {remote, port});
        emit peerConnected(peer);
    }
}

void QtNetLink::onUdpReadable()
{
    // A bounded batch per turn of the event loop, so a flood of datagrams cannot hold it.
    int batch = 0;
    while (udp_ && udp_->hasPendingDatagrams()) {
        if (++batch > kUdpBatch) {
            QTimer::singleShot(0, this, [this, udp = udp_] {
                if (udp_ == udp)
                    onUdpReadable();
            });
            return;
        }
        QHostAddress from;
        quint16 fromPort = 0;
        QByteArray datagram(qMax<qint64>(0, udp_->pendingDatagramSize()), Qt::Uninitialized);
        const qint64 n = udp_->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
        if (n < 0)
            break;
        datagram.truncate(n);
        const QString peer = peerName(from, fromPort);
        if (!udpPeers_.contains(peer)) {
            if (udpPeers_.size() >= kMaxClients)
                continue;
            udpPeers_.insert(peer, {from, fromPort});
            emit peerConnected(peer);
        }
        emit received(peer, datagram);
    }
}

void QtNetLink::closeAll()
{
    if (server_) {
        server_->disconnect(this);
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
    for (const QPointer<QTcpSocket>& s : std::as_const(sockets_)) {
        if (!s)
            continue;
        s->disconnect(this);
        s->disconnectFromHost();  // what was written still goes out
        s->deleteLater();
    }
    sockets_.clear();
    if (udp_) {
        udp_->disconnect(this);
        udp_->close();
        udp_->deleteLater();
        udp_ = nullptr;
    }
    udpPeers_.clear();
    if (lookup_ >= 0) {
        QHostInfo::abortHostLookup(lookup_);
        lookup_ = -1;
    }
    ++attempt_;
    if (connecting_) {
        connecting_->disconnect(this);
        connecting_->abort();
        connecting_->deleteLater();
        connecting_ = nullptr;
    }
}

qint64 QtNetLink::send(const QString& peer, const QByteArray& bytes)
{
    if (udp_) {
        const auto it = udpPeers_.constFind(peer);
        if (it == udpPeers_.constEnd())
            return -1;
        const qint64 n = udp_->writeDatagram(bytes, it->first, it->second);
        if (n > 0)
            emit written(peer, n);
        return n;
    }
    QTcpSocket* s = sockets_.value(peer);
    if (!s || s->state() != QAbstractSocket::ConnectedState || peerHungUp(*s))
        return -1;
    return s->write(bytes);
}

}  // namespace wn
