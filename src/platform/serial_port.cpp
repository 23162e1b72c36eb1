#include "platform/serial_port.h"

#include <QFileInfo>
#include <algorithm>

#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/error_texts.h"
#include "platform/port_lock.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace wn {

class QtSerialPort::Impl {
public:
    QSerialPort port;
    bool failedOnce = false;
    QString reason;
    QStringList lockDirs = standardLockDirs();

    // Read pacing. After a delivery the port stops watching the line for the rest of the
    // pause; then it looks again and reads everything that waits in one go. While data keeps
    // coming the program wakes once per pause, not once per piece the adapter hands over, and
    // nothing is lost meanwhile: the bytes wait in the system's buffer for the line.
    // A read of three quarters of the 4 KiB a Linux terminal buffers for a reader means the line
    // is faster than a pause could hold: the port then reads straight on, as without pacing.
    static constexpr qint64 kFullRead = 3072;
    int pacingMs = 0;
    bool holding = false;
    QTimer resume;
    QPointer<QSocketNotifier> watcher;

    // What left for the line. QSerialPort queues a write and reports a piece written only when
    // the line takes the next one, so on a line that backs up its last piece would go
    // unreported; what the port still holds tells exactly what went. Looked at when the port
    // reports, while something is in flight, and before the port drops what it holds.
    qint64 accepted = 0;
    qint64 reported = 0;
    QTimer inFlight;
    qint64 takeWritten()
    {
        const qint64 now = accepted - (port.isOpen() ? port.bytesToWrite() : 0);
        if (now <= reported)
            return 0;
        const qint64 n = now - reported;
        reported = now;
        if (reported == accepted)
            inFlight.stop();
        return n;
    }

    // The port's own watch on the line. The port makes it when it opens; it belongs to the port.
    QSocketNotifier* lineWatcher()
    {
        if (!watcher && port.isOpen()) {
            for (QSocketNotifier* n : port.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
                if (n->type() == QSocketNotifier::Read)
                    watcher = n;
        }
        return watcher;
    }
    void hold()
    {
        QSocketNotifier* n = lineWatcher();
        if (!n)
            return;
        holding = true;
        n->setEnabled(false);
        resume.start(pacingMs);
    }
    void release()
    {
        resume.stop();
        if (!holding)
            return;
        holding = false;
        // Watching again: if bytes wait, the port reads them all at the next turn of the loop.
        if (QSocketNotifier* n = lineWatcher(); n && port.isOpen())
            n->setEnabled(true);
    }
    // The port closed: its watch went with it.
    void forget()
    {
        resume.stop();
        holding = false;
        watcher = nullptr;
    }
};

QtSerialPort::QtSerialPort(QObject* parent) : ISerialPort(parent), d_(new Impl)
{
    d_->resume.setSingleShot(true);
    d_->resume.setObjectName(QStringLiteral("readPacing"));
    connect(&d_->resume, &QTimer::timeout, this, [this] { d_->release(); });
    connect(&d_->port, &QSerialPort::readyRead, this, [this] {
        const bool bigRead = d_->port.bytesAvailable() >= Impl::kFullRead;
        emit readyRead();
        // The reader may have closed the port meanwhile.
        if (d_->pacingMs > 0 && !bigRead && d_->port.isOpen())
            d_->hold();
    });
    d_->inFlight.setInterval(kWrittenPollMs);
    d_->inFlight.setObjectName(QStringLiteral("writtenPoll"));
    connect(&d_->inFlight, &QTimer::timeout, this, &QtSerialPort::reportWritten);
    // The port's report comes before it writes the next piece in the same turn: look after it.
    connect(&d_->port, &QSerialPort::bytesWritten, this, &QtSerialPort::reportWritten, Qt::QueuedConnection);
    connect(&d_->port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // Only errors that end the line count. Pseudo-terminals and some adapters refuse
        // modem-line requests (UnsupportedOperationError); those are harmless.
        const bool fatal = e == QSerialPort::ResourceError || e == QSerialPort::WriteError
            || e == QSerialPort::ReadError || e == QSerialPort::DeviceNotFoundError;
        if (!fatal || !d_->port.isOpen() || d_->failedOnce)
            return;
        d_->failedOnce = true;
        reportWritten();
        emit failed();
    });
}

QtSerialPort::~QtSerialPort()
{
    delete d_;
}

void QtSerialPort::setLockDirs(const QStringList& dirs)
{
    d_->lockDirs = dirs;
}

QString QtSerialPort::openFailureReason() const
{
    return d_->reason;
}

namespace {

QString heldText(const PortHolder& h)
{
    const QString who = h.pid > 0 ? QStringLiteral("另一个程序（进程 %1）").arg(h.pid) : QStringLiteral("另一个程序");
    if (h.how == QLatin1String("flock") || h.how == QLatin1String("exclusive"))
        return QStringLiteral("该端口正被%1独占使用。请先关闭那个程序。").arg(who);
    return QStringLiteral("该端口正被%1使用（锁文件 %2）。请先关闭那个程序。").arg(who, h.how);
}

}  // namespace

QString lineSettingsProblem(const LineSettings& s)
{
    if (s.dataBits < 5 || s.dataBits > 8)
        return QStringLiteral("数据位“%1”无效：只能是 5、6、7 或 8。").arg(s.dataBits);
#ifdef Q_OS_UNIX
    // POSIX terminals know 1 and 2 stop bits only; the driver would quietly use 1.
    if (s.stop == LineSettings::Stop::OneAndHalf)
        return QStringLiteral("这台计算机的串口不支持 1.5 位停止位（只有 1 位和 2 位），请选择 1 或 2。");
#ifndef CMSPAR
    if (s.parity == LineSettings::Parity::Mark || s.parity == LineSettings::Parity::Space)
        return QStringLiteral("这台计算机的串口不支持 Mark 或 Space 校验，请选择无、奇或偶校验。");
#endif
#else
    // The serial driver takes 1.5 stop bits only with 5 data bits.
    if (s.stop == LineSettings::Stop::OneAndHalf && s.dataBits != 5)
        return QStringLiteral("1.5 位停止位只能与 5 位数据位一起使用，请选择 1 或 2 位停止位，或 5 位数据位。");
#endif
    // A UART sends 1.5 stop bits when 2 are asked with 5 data bits: refused rather than changed.
    if (s.stop == LineSettings::Stop::Two && s.dataBits == 5)
        return QStringLiteral(
            "5 位数据位不能与 2 位停止位一起使用（串口会改用 1.5 位），请选择 1 位停止位或更多数据位。");
    return {};
}

bool QtSerialPort::open(const QString& portName, const LineSettings& s)
{
    if (d_->port.isOpen())
        d_->port.close();
    d_->forget();
    d_->inFlight.stop();
    d_->accepted = d_->reported = 0;
    d_->failedOnce = false;
    d_->reason.clear();
    auto refuse = [this](const QString& why) {
        d_->reason = why;
        if (d_->port.isOpen())
            d_->port.close();
        return false;
    };
    if (const QString problem = lineSettingsProblem(s); !problem.isEmpty())
        return refuse(problem);
    QSerialPort::StopBits stop = QSerialPort::OneStop;
    if (s.stop == LineSettings::Stop::OneAndHalf)
        stop = QSerialPort::OneAndHalfStop;
    else if (s.stop == LineSettings::Stop::Two)
        stop = QSerialPort::TwoStop;
    const auto dataBits = static_cast<QSerialPort::DataBits>(s.dataBits);
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (s.parity) {
    case LineSettings::Parity::None:
        parity = QSerialPort::NoParity;
        break;
    case LineSettings::Parity::Odd:
        parity = QSerialPort::OddParity;
        break;
    case LineSettings::Parity::Even:
        parity = QSerialPort::EvenParity;
        break;
    case LineSettings::Parity::Mark:
        parity = QSerialPort::MarkParity;
        break;
    case LineSettings::Parity::Space:
        parity = QSerialPort::SpaceParity;
        break;
    }
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (s.flow == LineSettings::Flow::RtsCts)
        flow = QSerialPort::HardwareControl;
    else if (s.flow == LineSettings::Flow::XonXoff)
        flow = QSerialPort::SoftwareControl;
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
        QString why = serialErrorText(d_->port.error(), d_->port.errorString());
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
    const bool ok = d_->port.setBaudRate(s.baud) && d_->port.setDataBits(dataBits) && d_->port.setParity(parity)
        && d_->port.setStopBits(stop) && d_->port.setFlowControl(flow);
    if (!ok || d_->port.baudRate() != s.baud)
        return refuse(QStringLiteral("端口不接受这些设置（波特率 %1）。%2")
                          .arg(s.baud)
                          .arg(serialErrorText(d_->port.error(), d_->port.errorString())));
    d_->port.clear();
    return true;
}

void QtSerialPort::reportWritten()
{
    if (const qint64 n = d_->takeWritten(); n > 0)
        emit bytesWritten(n);
}

void QtSerialPort::close()
{
    // What the port still holds is dropped with it and never counted.
    reportWritten();
    d_->inFlight.stop();
    d_->accepted = d_->reported = 0;
    if (d_->port.isOpen())
        d_->port.close();
    d_->forget();
}

bool QtSerialPort::isOpen() const
{
    return d_->port.isOpen();
}

qint64 QtSerialPort::write(const QByteArray& bytes)
{
    if (!d_->port.isOpen())
        return -1;
    const qint64 n = d_->port.write(bytes);
    if (n > 0) {
        d_->accepted += n;
        if (!d_->inFlight.isActive())
            d_->inFlight.start();
    }
    return n;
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

bool QtSerialPort::setDataTerminalReady(bool on)
{
    return d_->port.isOpen() && d_->port.setDataTerminalReady(on);
}

bool QtSerialPort::setRequestToSend(bool on)
{
    // With RTS/CTS flow control the port drives RTS itself.
    if (!d_->port.isOpen() || d_->port.flowControl() == QSerialPort::HardwareControl)
        return false;
    return d_->port.setRequestToSend(on);
}

bool QtSerialPort::setBreakEnabled(bool on)
{
    return d_->port.isOpen() && d_->port.setBreakEnabled(on);
}

ModemLines QtSerialPort::modemLines()
{
    ModemLines m;
    if (!d_->port.isOpen())
        return m;
#ifdef Q_OS_UNIX
    // Asked directly: a pseudo-terminal refuses (ENOTTY), which only means "unknown" here and
    // must not pass through the port's error reporting ten times a second.
    int bits = 0;
    if (::ioctl(d_->port.handle(), TIOCMGET, &bits) != 0)
        return m;
    m.known = true;
    m.cts = bits & TIOCM_CTS;
    m.dsr = bits & TIOCM_DSR;
    m.dcd = bits & TIOCM_CAR;
    m.ri = bits & TIOCM_RNG;
#else
    d_->port.clearError();
    const QSerialPort::PinoutSignals bits = d_->port.pinoutSignals();
    if (d_->port.error() != QSerialPort::NoError) {
        d_->port.clearError();
        return m;
    }
    m.known = true;
    m.cts = bits & QSerialPort::ClearToSendSignal;
    m.dsr = bits & QSerialPort::DataSetReadySignal;
    m.dcd = bits & QSerialPort::DataCarrierDetectSignal;
    m.ri = bits & QSerialPort::RingIndicatorSignal;
#endif
    return m;
}

}  // namespace wn
