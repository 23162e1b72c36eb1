#pragma once
// After the open port fails (adapter unplugged, the other end gone), waits for the same device
// to come back and reopens it with the same settings. Attempts are made on every device event
// and once a second (pseudo-terminals and links under /dev/serial bring no device event of
// their own); a failed attempt is quiet, the failure's one box is the only box.
#include <QObject>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "platform/port_watcher.h"

namespace wn {

class Reconnector : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 1000;
    // Opens the same device with the same settings without any box; true when it is open.
    using Reopen = std::function<bool()>;

    // The retries run on `clock`.
    explicit Reconnector(IPortWatcher* watcher, int retryMs = kRetryMs, QObject* parent = nullptr,
                         Clock& clock = steadyClock());

    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    bool waiting() const { return static_cast<bool>(reopen_); }

    // The port failed while open: start waiting when enabled.
    void portFailed(Reopen reopen);
    // The user opened or closed the port, or turned the option off: stop waiting.
    void cancel();

signals:
    void waitingChanged(bool waiting);
    void reconnected();

private:
    void attempt();

    std::unique_ptr<ClockTimer> retry_;
    int retryMs_;
    Reopen reopen_;
    bool enabled_ = false;
    bool attempting_ = false;
};

}  // namespace wn
