#pragma once
// "定时发送": the same send again every N milliseconds until the user stops it, the port or the
// link closes, or a send fails. The first send goes at once.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/clock.h"

namespace wn {

class RepeatSender : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinIntervalMs = 10;
    static constexpr int kMaxIntervalMs = 24 * 3600 * 1000;

    // The interval as typed: a whole number of milliseconds from kMinIntervalMs to a day. On
    // bad text, false and a message that names `field`.
    static bool parseInterval(const QString& text, const QString& field, int* ms, QString* error);

    // `sendOnce` sends one time and says whether it went out; the period runs on `clock`.
    explicit RepeatSender(std::function<bool()> sendOnce, QObject* parent = nullptr, Clock& clock = steadyClock());

    // Sends now, then every `ms`. False (and not running) when the first send failed.
    bool start(int ms);
    void stop();
    bool active() const { return timer_->isActive(); }
    int intervalMs() const { return timer_->interval(); }
    quint64 sends() const { return sends_; }  // since the last start

signals:
    void activeChanged(bool active);

private:
    void tick();

    std::function<bool()> sendOnce_;
    std::unique_ptr<ClockTimer> timer_;
    quint64 sends_ = 0;
    bool busy_ = false;
};

}  // namespace wn
