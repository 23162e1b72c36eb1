/*
 * Finds, reads and writes the sysfs latency_timer file of the adapter behind a serial device.
 * Reading and writing both start from latencyTimerPath, so a device without that file is refused
 * before anything is opened.
 */
#include "platform/latency_timer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace wn {

QString latencyTimerPath(const QString& device, const QString& sysRoot)
{
#ifdef Q_OS_LINUX
    if (device.isEmpty())
        return {};
    // A bare name gets "/dev/" in front, then any link is resolved: a by-id link to /dev/ttyUSB0
    // yields the name ttyUSB0. A link that cannot be resolved keeps the path as given.
    QString path = device.startsWith(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
    // A link such as /dev/serial/by-id/… names the tty it points to.
    if (const QString target = QFileInfo(path).canonicalFilePath(); !target.isEmpty())
        path = target;
    const QString name = QFileInfo(path).fileName();
    // An empty name, or one holding "..", would point the sysfs path outside the tty folders.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    const QString file = sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device/latency_timer");
    return QFileInfo::exists(file) ? file : QString();
#else
    Q_UNUSED(device);
    Q_UNUSED(sysRoot);
    return {};
#endif
}

std::optional<int> readLatencyTimer(const QString& device, const QString& sysRoot)
{
    const QString path = latencyTimerPath(device, sysRoot);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // The file's text, such as "16\n", is trimmed before conversion; anything that is not a whole
    // number gives no value.
    const int ms = f.readAll().trimmed().toInt(&ok);
    return ok ? std::optional<int>(ms) : std::nullopt;
}

bool writeLatencyTimer(const QString& device, int ms, QString* why, const QString& sysRoot)
{
    const QString path = latencyTimerPath(device, sysRoot);
    if (path.isEmpty()) {
        *why = QStringLiteral("%1 没有延迟计时器（不是 FTDI 适配器）。").arg(device);
        return false;
    }
    if (ms < 1 || ms > 255) {
        *why = QStringLiteral("延迟计时器只能是 1 到 255 毫秒。");
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(ms) + '\n') < 0 || !f.flush()) {
        const QString native = QDir::toNativeSeparators(path);
        // The sudo and udev advice is given only for a refused open on a file this user cannot
        // write. Other failures carry the toolkit's own error text.
        if (f.error() == QFileDevice::OpenError && !QFileInfo(path).isWritable()) {
            *why = QStringLiteral("没有权限写入 %1。可以临时执行：\n  echo %2 | sudo tee %1\n"
                                  "或加一条 udev 规则，让适配器每次插入时自动设置：\n"
                                  "  ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", "
                                  "ATTR{latency_timer}=\"%2\"")
                       .arg(native)
                       .arg(ms);
        } else {
            *why = QStringLiteral("无法写入 %1：%2").arg(native, f.errorString());
        }
        return false;
    }
    return true;
}

}  // namespace wn
