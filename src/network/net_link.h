#pragma once
// The computer's side of the module's links: a TCP server, a TCP client or a UDP socket, behind
// an interface the session logic and the tests use. Peers are named "address:port".
#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace wn {

class INetLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Each false return comes with a reason the user can read; nothing is left open then.
    virtual bool listen(const QHostAddress& local, quint16 port, QString* error) = 0;
    // Connects from any local port to an address or a host name (looked up without waiting);
    // the result comes as peerConnected or failed.
    virtual bool connectTo(const QString& host, quint16 port, QString* error) = 0;
    virtual bool bindUdp(const QHostAddress& local, quint16 port, QString* error) = 0;
    // Closes everything; no signals follow.
    virtual void closeAll() = 0;
    // Bytes handed to the peer's socket, or -1 when the peer is not there (or has hung up).
    // What the system has taken of them is reported by written().
    virtual qint64 send(const QString& peer, const QByteArray& bytes) = 0;
    // UDP: where datagrams go that have no peer heard from yet: an address or a host name
    // (looked up without waiting; failed when it cannot be found).
    virtual void setUdpTarget(const QString& host, quint16 port) = 0;

signals:
    void peerConnected(const QString& peer);
    void peerDisconnected(const QString& peer);
    void received(const QString& peer, const QByteArray& bytes);
    // Bytes the system took for the line to a peer (a TCP socket writes what it queued later, and
    // drops it when the peer hangs up first).
    void written(const QString& peer, qint64 bytes);
    // A client connection that did not come about, or a socket error worth telling.
    void failed(const QString& reason);
};

// "address:port", an IPv6 address in brackets ("[::1]:5000").
QString peerName(const QHostAddress& address, quint16 port);
// The same for a host as typed (an address or a name).
QString hostPortName(const QString& host, quint16 port);
// A host name that cannot be found, naming the field it came from.
QString hostNotFoundText(const QString& host, const QString& system);
// A socket's failure in Chinese, the system's words in brackets.
QString socketErrorText(QAbstractSocket::SocketError error, const QString& system);

// INetLink on QtNetwork.
class QtNetLink : public INetLink {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 5000;
    // Clients a server keeps at once; more are turned away so a flood cannot exhaust the process.
    static constexpr int kMaxClients = 256;
    static constexpr qint64 kReadChunk = 64 * 1024;
    // While a peer keeps sending in small pieces, its socket is read at most this often.
    static constexpr int kReadPacingMs = 20;
    static constexpr qint64 kFullRead = 16 * 1024;  // a read this large: read straight on
    static constexpr int kFloodMemoryMs = 200;  // ... and go on so this long after it
    static constexpr int kUdpBatch = 256;  // datagrams per turn of the event loop

    explicit QtNetLink(QObject* parent = nullptr);
    ~QtNetLink() override;
    bool listen(const QHostAddress& local, quint16 port, QString* error) override;
    bool connectTo(const QString& host, quint16 port, QString* error) override;
    bool bindUdp(const QHostAddress& local, quint16 port, QString* error) override;
    void closeAll() override;
    qint64 send(const QString& peer, const QByteArray& bytes) override;
    void setUdpTarget(const QString& host, quint16 port) override;

private:
    void adopt(QTcpSocket* socket, const QString& peer);
    void onUdpReadable();
    void addUdpTarget(const QHostAddress& remote, quint16 port);

    QTcpServer* server_ = nullptr;
    QUdpSocket* udp_ = nullptr;
    QPointer<QTcpSocket> connecting_;
    QHash<QString, QPointer<QTcpSocket>> sockets_;
    QHash<QString, QPair<QHostAddress, quint16>> udpPeers_;
    int lookup_ = -1;  // the UDP target's name lookup under way
    quint64 attempt_ = 0;  // counts connection attempts and closes: a late failure of an old one is dropped
};

}  // namespace wn
