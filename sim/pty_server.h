#pragma once

// Serves one SimModule on a pseudo-terminal, so any serial program (the
// console included) can open the slave side like a real port.
//
// Runs on the thread that owns it, driven by the event loop only: a socket
// notifier on the pty master for input and a single-shot timer for output that
// falls due later. Idle cost is nil. The server keeps its own descriptor on
// the slave open, so clients may close and reopen the device at will without
// the master seeing hang-ups.
//
// The module's links to this computer are real sockets (SimSocketNetwork):
// data from them reaches the pty as "+IPD" the moment it arrives.
//
// POSIX only; elsewhere start() fails with an explanation.

#include "sim/module.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

namespace wn {
class SimSocketNetwork;

class SimPtyServer : public QObject {
    Q_OBJECT
public:
    explicit SimPtyServer(QObject* parent = nullptr, quint32 seed = 1);
    ~SimPtyServer() override;

    // Opens the pseudo-terminal and starts serving. False (with a reason in
    // *error when given) if that is not possible here.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;

    // Path of the slave device clients open, e.g. "/dev/pts/5"; empty until started.
    QString devicePath() const;

    SimModule& module() { return module_; }
    // The host's DTR and RTS as the board's pins see them. A pseudo-terminal carries no modem
    // lines, so tests drive them through here.
    void setControlLines(bool dtr, bool rts);
    // The module's sockets on this computer (links to loopback or a local
    // address, its TCP server on 127.0.0.1).
    SimSocketNetwork& network() { return *net_; }

private:
    void onReadable();
    void onWritable();
    void pump();
    void flushOutput();

    SimModule module_;
    SimSocketNetwork* net_ = nullptr;
    QElapsedTimer clock_;
    QString path_;
    QByteArray out_;  // taken from the module, not yet accepted by the pty
    int master_ = -1;
    int slave_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QTimer* dueTimer_ = nullptr;
};

}  // namespace wn
