#include "core/clock.h"

#include <QPointer>
#include <QTimer>
#include <chrono>

namespace wn {

namespace {

class QtClockTimer final : public ClockTimer {
public:
    explicit QtClockTimer(QTimer* named) : timer_(named ? named : new QTimer(this))
    {
        // A coarse timer may fire up to 5 % early or late; the units ask for their periods.
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(int ms) override
    {
        if (timer_)
            timer_->start(ms);
    }
    void stop() override
    {
        if (timer_)
            timer_->stop();
    }
    bool isActive() const override { return timer_ && timer_->isActive(); }
    int interval() const override { return timer_ ? timer_->interval() : 0; }
    void setSingleShot(bool on) override
    {
        if (timer_)
            timer_->setSingleShot(on);
    }

private:
    QPointer<QTimer> timer_;  // a window's timer may go before the unit that uses it
};

class SteadyClock final : public Clock {
public:
    qint64 nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::unique_ptr<ClockTimer> makeTimer(QTimer* named) override { return std::make_unique<QtClockTimer>(named); }
};

}  // namespace

Clock& steadyClock()
{
    static SteadyClock clock;
    return clock;
}

}  // namespace wn
