/*
 * Retries a stored reopen callback on each timer tick and each device change until it succeeds or
 * is cancelled; holding a callback is what waiting means.
 */
#include "serial/reconnect.h"

namespace wn {

Reconnector::Reconnector(IPortWatcher* watcher, int retryMs, QObject* parent, Clock& clock)
    : QObject(parent), retry_(clock.makeTimer()), retryMs_(retryMs)
{
    connect(retry_.get(), &ClockTimer::timeout, this, &Reconnector::attempt);
    if (watcher)
        connect(watcher, &IPortWatcher::devicesChanged, this, &Reconnector::attempt);
}

void Reconnector::setEnabled(bool on)
{
    enabled_ = on;
    if (!on)
        cancel();
}

void Reconnector::portFailed(Reopen reopen)
{
    if (!enabled_ || !reopen)
        return;
    const bool was = waiting();
    reopen_ = std::move(reopen);
    // A second failure while already waiting restarts the timer and replaces the callback, but
    // waitingChanged is emitted only once.
    retry_->start(retryMs_);
    if (!was)
        emit waitingChanged(true);
}

void Reconnector::cancel()
{
    if (!waiting())
        return;
    retry_->stop();
    reopen_ = nullptr;
    emit waitingChanged(false);
}

void Reconnector::attempt()
{
    // An attempt may run the event loop (a box elsewhere); never two at once.
    if (!waiting() || attempting_)
        return;
    attempting_ = true;
    const bool open = reopen_();
    attempting_ = false;
    // The reopen may have cancelled waiting through the event loop; then nothing more is reported.
    if (!open || !waiting())
        return;
    retry_->stop();
    reopen_ = nullptr;
    emit waitingChanged(false);
    emit reconnected();
}

}  // namespace wn
