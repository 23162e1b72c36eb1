#pragma once
// A log-out, a shutdown or `kill` ends the program with a signal (SIGTERM, SIGHUP, SIGINT).
// Left to the system, such a signal ends the process on the spot: the settings changed since
// start and what a capture had not yet written are lost. Caught here, it becomes an ordinary
// request to quit, handled on the event loop as closing the window is.
#include <QObject>

namespace wn {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; one instance per process.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    // False where the signals could not be caught (no pipe, or not a POSIX system).
    bool active() const { return active_; }

signals:
    // On the event loop, once per signal; `signal` is its number.
    void quitRequested(int signal);

private:
    bool active_ = false;
};

}  // namespace wn
