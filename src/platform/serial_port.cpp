#include "platform/serial_port.h"

#include <QFileInfo>
#include <algorithm>

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>

#include "platform/port_lock.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace wn {

namespace {

// Bytes the system holds for the line that the port has not read yet.
int waitingInSystem(QSerialPort& port)
{
#ifdef Q_OS_UNIX
    int n = 0;
    return ::ioctl(port.handle(), FIONREAD, &n) == 0 ? n : 0;
#else
    Q_UNUSED(port);
    return 0;
#endif
}

}  // namespace

class QtSerialPort::Impl {
public:
    QSerialPort port;
    bool failedOnce = false;
    QString reason;
    QStringList lockDirs = standardLockDirs();

    // Read pacing. After a delivery the port's own buffer is limited to one byte: the next
    // arrival wakes the program once, that byte is kept and the port stops watching the line
    // until the pause is over; then the limit goes and everything waiting is read in one go.
    // Three quarters of the 4 KiB a Linux terminal buffers for a reader.
    static constexpr qint64 kFullRead = 3072;
    int pacingMs = 0;
    bool holding = false;
    QElapsedTimer sinceDelivery;
    QTimer resume;
    void hold()
    {
        holding = true;
        port.setReadBufferSize(1);
        // Bytes the reader left behind would fill the one-byte buffer without a signal.
        if (port.bytesAvailable() > 0)
            resumeLater();
    }
    void resumeLater()
    {
        if (resume.isActive())
            return;
        resume.start(int(std::max<qint64>(0, pacingMs - sinceDelivery.elapsed())));
    }
    void release()
    {
        resume.stop();
        holding = false;
        port.setReadBufferSize(0);  // watches the line again; what waits is read at once
    }
};

QtSerialPort::QtSerialPort(QObject* parent) : ISerialPort(parent), d_(new Impl)
{
    d_->resume.setSingleShot(true);
    // One delivery to the reader; while data keeps coming, the next waits out the pause.
    auto deliver = [this] {
        // A read that brings most of what the system buffers at once means the line is faster
        // than a pause could hold: it is read straight on, as without pacing.
        const bool bigRead = d_->port.bytesAvailable() >= Impl::kFullRead;
        emit readyRead();
        if (d_->pacingMs > 0 && !bigRead && d_->port.isOpen()) {
            d_->sinceDelivery.start();
            d_->hold();
        }
    };
    connect(&d_->resume, &QTimer::timeout, this, [this, deliver] {
        d_->release();
        // The byte the hold kept may be all there is: with nothing more in the system's
        // buffer, nothing would wake the reader. Otherwise the port reads it all at once.
        if (d_->port.isOpen() && d_->port.bytesAvailable() > 0 && waitingInSystem(d_->port) == 0)
            deliver();
    });
    connect(&d_->port, &QSerialPort::readyRead, this, [this, deliver] {
        if (d_->holding) {
            d_->resumeLater();
            return;
        }
        deliver();
    });
    connect(&d_->port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // Only errors that end the line count. Pseudo-terminals and some adapters refuse
        // modem-line requests (UnsupportedOperationError); those are harmless.
        const bool fatal = e == QSerialPort::ResourceError || e == QSerialPort::WriteError
                           || e == QSerialPort::ReadError || e == QSerialPort::DeviceNotFoundError;
        if (!fatal || !d_->port.isOpen() || d_->failedOnce)
            return;
        d_->failedOnce = true;
        emit failed();
    });
}

QtSerialPort::~QtSerialPort()
{
    delete d_;
}

void QtSerialPort::setLockDirs(const QStringList& dirs) { d_->lockDirs = dirs; }

QString QtSerialPort::openFailureReason() const { return d_->reason; }

namespace {

QString heldText(const PortHolder& h)
{
    const QString who = h.pid > 0 ? QStringLiteral("另一个程序（进程 %1）").arg(h.pid) : QStringLiteral("另一个程序");
    if (h.how == QLatin1String("flock") || h.how == QLatin1String("exclusive"))
        return QStringLiteral("该端口正被%1独占使用。请先关闭那个程序。").arg(who);
    return QStringLiteral("该端口正被%1使用（锁文件 %2）。请先关闭那个程序。").arg(who, h.how);
}

}  // namespace

bool QtSerialPort::open(const QString& portName, const LineSettings& s)
{
    if (d_->port.isOpen())
        d_->port.close();
    d_->release();
    d_->failedOnce = false;
    d_->reason.clear();
    auto refuse = [this](const QString& why) {
        d_->reason = why;
        if (d_->port.isOpen())
            d_->port.close();
        return false;
    };
    QSerialPort::StopBits stop = QSerialPort::OneStop;
    if (s.stop == LineSettings::Stop::OneAndHalf) {
#ifdef Q_OS_UNIX
        // POSIX terminals know 1 and 2 stop bits only; the driver would quietly use 1.
        return refuse(QStringLiteral("这台计算机的串口不支持 1.5 位停止位（只有 1 位和 2 位），请选择 1 或 2。"));
#endif
        stop = QSerialPort::OneAndHalfStop;
    } else if (s.stop == LineSettings::Stop::Two) {
        stop = QSerialPort::TwoStop;
    }
    d_->port.setPortName(portName);

#ifdef Q_OS_UNIX
    const QString device = portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
    if (!QFileInfo::exists(device))
        return refuse(QStringLiteral("设备 %1 不存在：没有插上，或已被拔出。").arg(device));
    // Honour the locks of other serial programs before touching the line: Qt's own lock file
    // check would take a lock file it cannot read for stale and replace it.
    if (const PortHolder h = lockFileHolder(device, d_->lockDirs); h.held)
        return refuse(heldText(h));
    if (const PortHolder h = flockHolder(device); h.held)
        return refuse(heldText(h));
#endif

    if (!d_->port.open(QIODevice::ReadWrite)) {
        QString why = QStringLiteral("系统报告：") + d_->port.errorString();
#ifdef Q_OS_UNIX
        if (d_->port.error() == QSerialPort::PermissionError) {
            if (const QString hint = permissionHint(device); !hint.isEmpty())
                why = hint;
        }
#endif
        return refuse(why);
    }
#ifdef Q_OS_UNIX
    // Windows opens a COM port exclusively by itself (and its handle is no file descriptor).
    if (!holdExclusive(d_->port.handle()))
        return refuse(heldText({true, 0, QStringLiteral("flock")}));
#endif
    const bool ok = d_->port.setBaudRate(s.baud) && d_->port.setDataBits(QSerialPort::Data8)
                    && d_->port.setParity(QSerialPort::NoParity) && d_->port.setStopBits(stop)
                    && d_->port.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok || d_->port.baudRate() != s.baud)
        return refuse(QStringLiteral("端口不接受这些设置（波特率 %1）。系统报告：%2").arg(s.baud).arg(d_->port.errorString()));
    d_->port.clear();
    return true;
}

void QtSerialPort::close()
{
    if (d_->port.isOpen())
        d_->port.close();
    d_->release();
}

bool QtSerialPort::isOpen() const { return d_->port.isOpen(); }

qint64 QtSerialPort::write(const QByteArray& bytes)
{
    if (!d_->port.isOpen())
        return -1;
    return d_->port.write(bytes);
}

QByteArray QtSerialPort::readAll()
{
    return d_->port.readAll();
}

void QtSerialPort::setReadPacing(int ms)
{
#ifdef Q_OS_UNIX
    // Tried on Linux only: there the line's own buffer holds far more than a pause gathers.
    d_->pacingMs = std::max(0, ms);
    if (d_->pacingMs == 0)
        d_->release();
#else
    Q_UNUSED(ms);
#endif
}

}  // namespace wn
