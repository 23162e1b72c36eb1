#pragma once

// The simulated module's real network side: sockets on this computer for the
// links SimModule opens to loopback or to one of this computer's addresses,
// and its TCP server on the loopback address. Events on the sockets go to the
// module; after each one the owner is told so it can pass the module's output
// on (SimPtyServer pumps).

#include "sim/network.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace wn {
class SimModule;

class SimSocketNetwork : public QObject, public SimNetwork {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 5000;

    // clock: the module's time base. onEvent: called after the module was told
    // of something.
    SimSocketNetwork(SimModule& module, std::function<qint64()> clock, std::function<void()> onEvent,
                     QObject* parent = nullptr);
    ~SimSocketNetwork() override;

    bool isReal(const QByteArray& host) const override;
    bool open(int link, const QByteArray& type, const QByteArray& host, int remotePort, int localPort) override;
    void send(int link, const QByteArray& data) override;
    void close(int link) override;
    bool listen(int port) override;
    void stopListening() override;

    // The port the server listens on, 0 when it does not.
    quint16 serverPort() const;

private:
    struct Slot {
        QPointer<QTcpSocket> tcp;
        QPointer<QUdpSocket> udp;
        QPointer<QTimer> timeout;
        QHostAddress peer;
        quint16 peerPort = 0;
    };
    bool validLink(int link) const { return link >= 0 && link < int(slots_.size()); }
    void wireTcp(int link, QTcpSocket* socket, bool connecting);
    void onAccept();
    void opened(int link, bool ok, int localPort);
    void drop(int link);

    SimModule& module_;
    std::function<qint64()> clock_;
    std::function<void()> onEvent_;
    std::array<Slot, 5> slots_;
    QTcpServer* server_ = nullptr;
};

}  // namespace wn
