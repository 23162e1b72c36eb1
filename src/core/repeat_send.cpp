/*
 * Repeats a send callback on a clock timer. start sends at once and arms the timer only if that
 * send succeeds; each timeout sends again, and a failed send stops the timer. activeChanged
 * reports each start and stop.
 */
#include "core/repeat_send.h"

#include <QRegularExpression>

namespace wn {

bool RepeatSender::parseInterval(const QString& text, const QString& field, int* ms, QString* error)
{
    // Limiting the text to nine digits keeps the parse from overflowing, and signs, inner spaces
    // and decimals fail. " 250 " passes after trimming, while "5" fails the range check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString t = text.trimmed();
    const bool whole = digits.match(t).hasMatch();
    const qint64 v = whole ? t.toLongLong() : -1;
    if (!whole || v < kMinIntervalMs || v > kMaxIntervalMs) {
        if (error)
            *error = QStringLiteral("%1“%2”无效：请填写 %3 到 %4 之间的整数（毫秒）。")
                         .arg(field, text)
                         .arg(kMinIntervalMs)
                         .arg(kMaxIntervalMs);
        return false;
    }
    *ms = int(v);
    return true;
}

RepeatSender::RepeatSender(std::function<bool()> sendOnce, QObject* parent, Clock& clock)
    : QObject(parent), sendOnce_(std::move(sendOnce)), timer_(clock.makeTimer())
{
    connect(timer_.get(), &ClockTimer::timeout, this, &RepeatSender::tick);
}

bool RepeatSender::start(int ms)
{
    // Restarting stops first, so a running repeat emits activeChanged(false) before the new one
    // emits true.
    stop();
    sends_ = 0;
    busy_ = true;
    const bool ok = sendOnce_();
    busy_ = false;
    if (!ok)
        return false;
    ++sends_;
    // Intervals below kMinIntervalMs are raised to it.
    timer_->start(std::max(ms, kMinIntervalMs));
    emit activeChanged(true);
    return true;
}

void RepeatSender::stop()
{
    if (!timer_->isActive())
        return;
    timer_->stop();
    emit activeChanged(false);
}

void RepeatSender::tick()
{
    // A send that shows a box runs a loop of its own; the ticks meanwhile are not sends.
    if (busy_)
        return;
    busy_ = true;
    const bool ok = sendOnce_();
    busy_ = false;
    if (!ok) {
        stop();
        return;
    }
    ++sends_;
}

}  // namespace wn
