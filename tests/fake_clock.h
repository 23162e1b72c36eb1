#pragma once
// Time that moves only when the test says so: the waiting units' timers fire as the test moves
// the clock, each at its time and in the order they fall due, and no test waits for real time.
#include <QList>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <memory>

#include "core/clock.h"

namespace wn::test {

class FakeClock : public Clock {
public:
    qint64 nowMs() const override { return s_->now; }

    std::unique_ptr<ClockTimer> makeTimer(QTimer* named = nullptr) override
    {
        return std::make_unique<Timer>(s_, named);
    }

    // Moves the time on by `ms`, firing every timer that falls due on the way.
    void advance(qint64 ms)
    {
        const qint64 end = s_->now + ms;
        while (Timer* t = nextDue(end)) {
            s_->now = t->due;
            if (t->singleShot)
                t->active = false;
            else
                t->due += std::max(1, t->ms);
            emit t->timeout();
        }
        s_->now = end;
    }
    // Moves the time to when the next timer falls due and fires it; false when none is armed.
    bool fireNext()
    {
        const Timer* t = nextDue(std::numeric_limits<qint64>::max());
        if (!t)
            return false;
        advance(t->due - s_->now);
        return true;
    }
    // Timers armed now.
    int armed() const
    {
        return int(std::count_if(s_->timers.begin(), s_->timers.end(), [](const Timer* t) { return t->active; }));
    }

private:
    class Timer;
    struct State {
        qint64 now = 1000;  // not 0: a unit that takes 0 for "never" must not be fooled
        quint64 started = 0;
        QList<Timer*> timers;
    };
    // A timer may outlive the clock (a window torn down after the test's clock): they share
    // the state.
    class Timer : public ClockTimer {
    public:
        Timer(std::shared_ptr<State> state, QTimer* namedTimer) : s(std::move(state)), named(namedTimer)
        {
            s->timers.append(this);
        }
        ~Timer() override { s->timers.removeOne(this); }
        void start(int msFromNow) override
        {
            ms = msFromNow;
            due = s->now + msFromNow;
            order = ++s->started;
            active = true;
            if (named)
                named->setInterval(msFromNow);
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }
        int interval() const override { return ms; }
        void setSingleShot(bool on) override { singleShot = on; }

        std::shared_ptr<State> s;
        QPointer<QTimer> named;
        int ms = 0;
        qint64 due = 0;
        quint64 order = 0;  // timers due at one time fire in the order they were started
        bool active = false;
        bool singleShot = false;
    };

    Timer* nextDue(qint64 end) const
    {
        Timer* next = nullptr;
        for (Timer* t : s_->timers) {
            if (t->active && t->due <= end
                && (!next || t->due < next->due || (t->due == next->due && t->order < next->order)))
                next = t;
        }
        return next;
    }

    std::shared_ptr<State> s_ = std::make_shared<State>();
};

}  // namespace wn::test
