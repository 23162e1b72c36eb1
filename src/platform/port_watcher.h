#pragma once
// Tells when a serial device comes or goes (a USB adapter plugged in or out), so the port
// list can follow without a scan. Linux listens to udev's device events, or where no udev
// daemon runs, to the kernel's changes of /dev; elsewhere the device list is compared once a
// second.
#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/port_enumerator.h"

namespace wn {

class IPortWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IPortWatcher() override = default;

signals:
    // The set of serial devices may have changed; ask the enumerator again.
    void devicesChanged();
};

// Compares the enumerator's devices every interval and reports a difference.
class PollingPortWatcher : public IPortWatcher {
    Q_OBJECT
public:
    PollingPortWatcher(IPortEnumerator& enumerator, int intervalMs = 1000, QObject* parent = nullptr);

private:
    void poll();

    IPortEnumerator& enumerator_;
    QTimer timer_;
    QList<DeviceRecord> last_;
};

// The best watcher the platform offers.
std::unique_ptr<IPortWatcher> makePortWatcher(IPortEnumerator& enumerator);

}  // namespace wn
