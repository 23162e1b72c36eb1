#pragma once
// Time for the units that wait: AT发送's pause, repeat sending, reconnecting, a script's steps
// and timeouts. They read the time and arm their timers through a Clock, so a test runs them on
// a clock it moves by hand and waits for nothing. The product's clock is the steady clock with
// Qt's precise timers.
#include <QObject>
#include <memory>

class QTimer;

namespace wn {

// A timer of one unit, on the clock that made it: repeating, or single-shot when set so.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // (Re)starts it: timeout() `ms` from now, and every `ms` after unless single-shot.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;
    virtual void setSingleShot(bool on) = 0;

signals:
    void timeout();
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a clock that never goes back.
    virtual qint64 nowMs() const = 0;
    // A stopped timer. With `named`, one of the window's timers (Timer6): the product's clock
    // runs that timer itself, so the form's timer is the one that waits; a test's clock keeps
    // its interval in step and waits on its own time.
    virtual std::unique_ptr<ClockTimer> makeTimer(QTimer* named = nullptr) = 0;
};

// The steady clock and precise Qt timers. It holds no state, so every unit may share it.
Clock& steadyClock();

}  // namespace wn
