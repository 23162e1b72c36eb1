#include "platform/port_watcher.h"

#ifdef Q_OS_LINUX
#include <QFileSystemWatcher>
#endif

#ifdef WN_HAVE_UDEV
#include <QSocketNotifier>
#include <libudev.h>
#include <unistd.h>
#endif

namespace wn {

namespace {
bool sameDevices(const QList<DeviceRecord>& a, const QList<DeviceRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].portName != b[i].portName || a[i].friendlyName != b[i].friendlyName
            || a[i].hasFriendlyName != b[i].hasFriendlyName || a[i].portNameOk != b[i].portNameOk)
            return false;
    }
    return true;
}
}  // namespace

PollingPortWatcher::PollingPortWatcher(IPortEnumerator& enumerator, int intervalMs, QObject* parent)
    : IPortWatcher(parent), enumerator_(enumerator)
{
    last_ = enumerator_.devices();
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &PollingPortWatcher::poll);
    timer_.start();
}

void PollingPortWatcher::poll()
{
    QList<DeviceRecord> now = enumerator_.devices();
    if (sameDevices(now, last_))
        return;
    last_ = std::move(now);
    emit devicesChanged();
}

#ifdef WN_HAVE_UDEV
namespace {

// udev's events for the tty subsystem, after udev's rules ran (so the device node and its
// /dev/serial links exist). Nothing runs while no device changes.
class UdevPortWatcher : public IPortWatcher {
public:
    explicit UdevPortWatcher(QObject* parent) : IPortWatcher(parent)
    {
        // A USB adapter brings several events at once; they are reported as one.
        settle_.setSingleShot(true);
        settle_.setInterval(150);
        connect(&settle_, &QTimer::timeout, this, &IPortWatcher::devicesChanged);
    }
    ~UdevPortWatcher() override
    {
        delete notifier_;
        if (monitor_)
            udev_monitor_unref(monitor_);
        if (udev_)
            udev_unref(udev_);
    }

    bool start()
    {
        // Without a running udev daemon (containers, some minimal systems) no event would ever
        // come: the caller then compares the list instead.
        if (::access("/run/udev/control", F_OK) != 0)
            return false;
        udev_ = udev_new();
        if (!udev_)
            return false;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_)
            return false;
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0
            || udev_monitor_enable_receiving(monitor_) < 0)
            return false;
        const int fd = udev_monitor_get_fd(monitor_);
        if (fd < 0)
            return false;
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
        return true;
    }

private:
    void drain()
    {
        bool any = false;
        while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
            const char* action = udev_device_get_action(dev);
            if (action && (qstrcmp(action, "add") == 0 || qstrcmp(action, "remove") == 0))
                any = true;
            udev_device_unref(dev);
        }
        if (any)
            settle_.start();
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settle_;
};

}  // namespace
#endif

#ifdef Q_OS_LINUX
namespace {

// Without udev's events: the kernel still creates and removes device nodes in /dev, and
// inotify reports that without any polling. Pseudo-terminals live in /dev/pts and do not
// wake it.
class DevFolderWatcher : public IPortWatcher {
public:
    DevFolderWatcher() : IPortWatcher(nullptr)
    {
        settle_.setSingleShot(true);
        settle_.setInterval(300);  // let the node's permissions and links settle
        connect(&settle_, &QTimer::timeout, this, &IPortWatcher::devicesChanged);
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
    }
    bool start() { return watcher_.addPath(QStringLiteral("/dev")); }

private:
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

}  // namespace
#endif

std::unique_ptr<IPortWatcher> makePortWatcher(IPortEnumerator& enumerator)
{
#ifdef WN_HAVE_UDEV
    auto udev = std::make_unique<UdevPortWatcher>(nullptr);
    if (udev->start())
        return udev;
#endif
#ifdef Q_OS_LINUX
    auto dev = std::make_unique<DevFolderWatcher>();
    if (dev->start())
        return dev;
#endif
    return std::make_unique<PollingPortWatcher>(enumerator, 1000);
}

}  // namespace wn
