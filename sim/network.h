#pragma once

// What the simulated module asks of a real network. The state machine stays
// pure: it calls these operations and is told of what happens on the sockets
// through SimModule's net*() events. The pty server's driver implements them
// with sockets (sim/net_driver.*); tests use a fake.
//
// Links are the module's link ids (0..4). Every open() that returns true is
// answered later by exactly one SimModule::netOpened() for that link.

#include <QByteArray>

namespace wn {

class SimNetwork {
public:
    virtual ~SimNetwork() = default;

    // Whether the host (an address as the user typed it) is reached through a
    // real socket: loopback and this computer's own addresses. Other hosts stay
    // simulated.
    virtual bool isReal(const QByteArray& host) const = 0;

    // type is "TCP" or "UDP". localPort 0: any. False: nothing was started
    // (the module answers ERROR at once).
    virtual bool open(int link, const QByteArray& type, const QByteArray& host, int remotePort, int localPort) = 0;
    virtual void send(int link, const QByteArray& data) = 0;
    // Closes the link's socket; no netClosed() follows.
    virtual void close(int link) = 0;

    // The module's TCP server on the loopback address.
    virtual bool listen(int port) = 0;
    virtual void stopListening() = 0;
};

}  // namespace wn
