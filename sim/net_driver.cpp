/*
 * Connects the simulated module to real sockets on this computer. Each module link id owns a Slot
 * holding at most one TCP or UDP socket, its peer and a connect timer. Socket signals come back to
 * the module through netOpened, netReceived, netClosed and netAccepted, stamped with clock_(), and
 * onEvent_ runs after them. Every lambda first checks that its socket is still the one in the
 * slot, since drop may have replaced it, and the slot is dropped before a new socket goes in.
 */
#include "sim/net_driver.h"

#include "sim/module.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace wn {

SimSocketNetwork::SimSocketNetwork(SimModule& module, std::function<qint64()> clock, std::function<void()> onEvent,
                                   QObject* parent)
    : QObject(parent), module_(module), clock_(std::move(clock)), onEvent_(std::move(onEvent))
{}

SimSocketNetwork::~SimSocketNetwork()
{
    // Every slot is dropped and the server stopped, with their signals cut before the sockets go.
    for (int link = 0; link < int(slots_.size()); ++link)
        drop(link);
    stopListening();
}

// Only IPv4 literals count, and only if they are loopback or one of this computer's addresses;
// host names are never real.
bool SimSocketNetwork::isReal(const QByteArray& host) const
{
    QHostAddress address;
    if (!address.setAddress(QString::fromLatin1(host)) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (address.isLoopback())
        return true;
    const QList<QHostAddress> mine = QNetworkInterface::allAddresses();
    return mine.contains(address);
}

bool SimSocketNetwork::open(int link, const QByteArray& type, const QByteArray& host, int remotePort, int localPort)
{
    if (!validLink(link) || !isReal(host) || remotePort < 1 || remotePort > 65535 || localPort < 0 || localPort > 65535)
        return false;
    // Any earlier socket on the link is dropped first; a local port of 0 lets the system choose
    // one.
    drop(link);
    Slot& slot = slots_[link];
    slot.peer = QHostAddress(QString::fromLatin1(host));
    slot.peerPort = quint16(remotePort);

    if (type == "UDP") {
        auto* udp = new QUdpSocket(this);
        // A loopback peer is talked to from the loopback address only.
        const QHostAddress bindTo =
            slot.peer.isLoopback() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::AnyIPv4);
        // On a failed bind the socket is deleted and false returned, with the peer already written
        // to the slot.
        if (!udp->bind(bindTo, quint16(localPort))) {
            delete udp;
            return false;
        }
        slot.udp = udp;
        connect(udp, &QUdpSocket::readyRead, this, [this, link, udp] {
            Slot& s = slots_[link];
            bool any = false;
            while (udp->hasPendingDatagrams()) {
                QHostAddress from;
                quint16 fromPort = 0;
                // The buffer is sized to the pending datagram and cut to the number of bytes
                // actually read.
                QByteArray datagram(qMax<qint64>(0, udp->pendingDatagramSize()), Qt::Uninitialized);
                const qint64 n = udp->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
                if (n < 0)
                    break;
                datagram.truncate(n);
                // Only the peer this link was opened to is heard.
                if (from.isEqual(s.peer, QHostAddress::TolerantConversion) && fromPort == s.peerPort) {
                    module_.netReceived(link, datagram, clock_());
                    any = true;
                }
            }
            if (any)
                onEvent_();
        });
        const int port = udp->localPort();
        // Success is reported through the event loop rather than inside open, so the module hears
        // it after cmdStart has returned; nothing is reported if the slot changed meanwhile.
        QTimer::singleShot(0, this, [this, link, udp, port] {
            if (slots_[link].udp == udp)
                opened(link, true, port);
        });
        return true;
    }
    if (type != "TCP")
        return false;

    auto* tcp = new QTcpSocket(this);
    slot.tcp = tcp;
    wireTcp(link, tcp, true);
    // The timer is a child of the socket and goes with it; on timeout the link is dropped and the
    // failure reported after kConnectTimeoutMs.
    auto* timer = new QTimer(tcp);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, link, tcp] {
        if (slots_[link].tcp != tcp)
            return;
        drop(link);
        opened(link, false, 0);
    });
    slot.timeout = timer;
    timer->start(kConnectTimeoutMs);
    tcp->connectToHost(slot.peer, slot.peerPort);
    return true;
}

void SimSocketNetwork::wireTcp(int link, QTcpSocket* tcp, bool connecting)
{
    // Taken in segments, as the module's radio does; the rest waits in the kernel.
    tcp->setReadBufferSize(64 * 1024);
    // Each non-empty read is passed whole to netReceived, and splitting into frames happens in the
    // module.
    connect(tcp, &QTcpSocket::readyRead, this, [this, link, tcp] {
        if (slots_[link].tcp != tcp)
            return;
        const QByteArray data = tcp->readAll();
        if (!data.isEmpty()) {
            module_.netReceived(link, data, clock_());
            onEvent_();
        }
    });
    connect(tcp, &QTcpSocket::disconnected, this, [this, link, tcp] {
        if (slots_[link].tcp != tcp)
            return;
        // Data that came with the close is still delivered first.
        const QByteArray rest = tcp->readAll();
        if (!rest.isEmpty())
            module_.netReceived(link, rest, clock_());
        // The slot is cleared before the module is told, so a new open on this link starts from an
        // empty slot.
        drop(link);
        module_.netClosed(link, clock_());
        onEvent_();
    });
    // Accepted sockets are connected already, so the connected and error handlers are wired only
    // for outgoing ones.
    if (!connecting)
        return;
    connect(tcp, &QTcpSocket::connected, this, [this, link, tcp] {
        if (slots_[link].tcp != tcp)
            return;
        if (slots_[link].timeout)
            slots_[link].timeout->stop();
        opened(link, true, tcp->localPort());
    });
    connect(tcp, &QTcpSocket::errorOccurred, this, [this, link, tcp](QAbstractSocket::SocketError) {
        // An error after the connection stands is left to the disconnected handler.
        if (slots_[link].tcp != tcp || tcp->state() == QAbstractSocket::ConnectedState)
            return;
        // Refused or unreachable before the connection stood. Windows refuses a connection to
        // this computer inside connectToHost itself, before the module has taken in its own
        // command: the answer waits for the event loop.
        QTimer::singleShot(0, this, [this, link, tcp] {
            // The failure is reported only while the connect timer is still running, so the error
            // and the timeout cannot both report.
            if (slots_[link].tcp == tcp && slots_[link].timeout && slots_[link].timeout->isActive()) {
                drop(link);
                opened(link, false, 0);
            }
        });
    });
}

void SimSocketNetwork::opened(int link, bool ok, int localPort)
{
    module_.netOpened(link, ok, localPort, clock_());
    onEvent_();
}

void SimSocketNetwork::send(int link, const QByteArray& data)
{
    if (!validLink(link) || data.isEmpty())
        return;
    Slot& slot = slots_[link];
    // TCP data is written only while connected; otherwise it goes as a datagram if the slot holds
    // UDP, and if neither applies it is dropped.
    if (slot.tcp && slot.tcp->state() == QAbstractSocket::ConnectedState)
        slot.tcp->write(data);
    else if (slot.udp)
        slot.udp->writeDatagram(data, slot.peer, slot.peerPort);
}

void SimSocketNetwork::close(int link)
{
    if (validLink(link))
        drop(link);
}

void SimSocketNetwork::drop(int link)
{
    Slot& slot = slots_[link];
    if (QTcpSocket* tcp = slot.tcp) {
        // Signals are cut first, so closing this socket never reaches the disconnected handler and
        // never calls netClosed.
        tcp->disconnect(this);
        // What was written still goes out before the close.
        if (tcp->state() == QAbstractSocket::ConnectedState)
            tcp->disconnectFromHost();
        else
            tcp->abort();
        tcp->deleteLater();
    }
    if (QUdpSocket* udp = slot.udp) {
        udp->disconnect(this);
        udp->close();
        udp->deleteLater();
    }
    // Resetting the slot also clears the timeout pointer, since the timer goes with its TCP
    // socket.
    slot = Slot{};
}

bool SimSocketNetwork::listen(int port)
{
    if (port < 1 || port > 65535)
        return false;
    // The new server is bound before the old one is stopped, so a failed bind keeps the old server
    // listening.
    auto* server = new QTcpServer(this);
    // Only this computer reaches the simulated module's server.
    if (!server->listen(QHostAddress::LocalHost, quint16(port))) {
        delete server;
        return false;
    }
    stopListening();
    server_ = server;
    connect(server, &QTcpServer::newConnection, this, &SimSocketNetwork::onAccept);
    return true;
}

void SimSocketNetwork::stopListening()
{
    if (!server_)
        return;
    server_->disconnect(this);
    server_->close();
    server_->deleteLater();
    server_ = nullptr;
}

quint16 SimSocketNetwork::serverPort() const
{
    return server_ ? server_->serverPort() : 0;
}

void SimSocketNetwork::onAccept()
{
    if (!server_)
        return;
    // Every pending connection is drained in one call, and onEvent_ runs once at the end.
    while (QTcpSocket* tcp = server_->nextPendingConnection()) {
        const int link =
            module_.netAccepted(tcp->peerAddress().toString().toLatin1(), tcp->peerPort(), tcp->localPort(), clock_());
        if (link < 0) {
            // Every link is taken: the client is turned away.
            tcp->abort();
            tcp->deleteLater();
            continue;
        }
        // The socket is reparented to this object so that stopping the server does not take it
        // away.
        tcp->setParent(this);
        drop(link);
        slots_[link].tcp = tcp;
        slots_[link].peer = tcp->peerAddress();
        slots_[link].peerPort = tcp->peerPort();
        wireTcp(link, tcp, false);
        // Data may have come with the connection.
        if (tcp->bytesAvailable() > 0)
            QMetaObject::invokeMethod(tcp, "readyRead", Qt::QueuedConnection);
    }
    onEvent_();
}

}  // namespace wn
