#include "platform/serial_port.h"

#include <QFileInfo>
#include <algorithm>

#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/error_texts.h"
#include "platform/line_speed.h"
#include "platform/port_lock.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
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
#ifdef Q_OS_WIN
    // ClearCommError tells which errors happened since it was last asked, not how many: each
    // kind is counted once per asking that found it.
    LineErrors winErrors;
#endif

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

namespace {

QString parityName(LineSettings::Parity p)
{
    switch (p) {
    case LineSettings::Parity::None:
        return QStringLiteral("无");
    case LineSettings::Parity::Odd:
        return QStringLiteral("奇校验");
    case LineSettings::Parity::Even:
        return QStringLiteral("偶校验");
    case LineSettings::Parity::Mark:
        return QStringLiteral("Mark");
    case LineSettings::Parity::Space:
        return QStringLiteral("Space");
    }
    return {};
}

QString stopName(LineSettings::Stop stop)
{
    return stop == LineSettings::Stop::One ? QStringLiteral("1")
        : stop == LineSettings::Stop::Two  ? QStringLiteral("2")
                                           : QStringLiteral("1.5");
}

QString flowName(LineSettings::Flow f)
{
    return f == LineSettings::Flow::RtsCts ? QStringLiteral("RTS/CTS")
        : f == LineSettings::Flow::XonXoff ? QStringLiteral("XON/XOFF")
                                           : QStringLiteral("无");
}

}  // namespace

QString lineFormatProblem(const LineSettings& s)
{
    if (s.dataBits < 5 || s.dataBits > 8)
        return QStringLiteral("数据位“%1”无效：只能是 5、6、7 或 8。").arg(s.dataBits);
    // A UART sends 1.5 stop bits when 2 are asked with 5 data bits: refused rather than changed.
    if (s.stop == LineSettings::Stop::Two && s.dataBits == 5)
        return QStringLiteral(
            "5 位数据位不能与 2 位停止位一起使用（串口会改用 1.5 位），请选择 1 位停止位或更多数据位。");
    return {};
}

QString lineSettingsProblem(const LineSettings& s)
{
    if (s.dataBits < 5 || s.dataBits > 8)
        return lineFormatProblem(s);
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
    return lineFormatProblem(s);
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
    if (const QString problem = settingsProblem(portName, s); !problem.isEmpty())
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
    // The chosen lines before anything else: the system raised them as it opened the device
    // (Linux both, for a port whose speed is not 0), and every moment in that state can reset
    // or halt the board. Under RTS/CTS the driver owns RTS; DTR is still set.
    if (s.linesAtOpen)
        setControlLines(*s.linesAtOpen);
    // Each setting on its own, so the box names the one the port refused.
    auto refused = [&](const QString& what) {
        return refuse(
            QStringLiteral("端口不接受%1。%2").arg(what, serialErrorText(d_->port.error(), d_->port.errorString())));
    };
    if (!d_->port.setBaudRate(s.baud) || d_->port.baudRate() != s.baud)
        return refused(QStringLiteral("波特率 %1").arg(s.baud));
    if (!d_->port.setDataBits(dataBits))
        return refused(QStringLiteral("数据位 %1").arg(s.dataBits));
    if (!d_->port.setParity(parity))
        return refused(QStringLiteral("校验“%1”").arg(parityName(s.parity)));
    if (!d_->port.setStopBits(stop))
        return refused(QStringLiteral("停止位 %1").arg(stopName(s.stop)));
    if (!d_->port.setFlowControl(flow))
        return refused(QStringLiteral("流控“%1”").arg(flowName(s.flow)));
#ifdef Q_OS_LINUX
    // The rate exactly as asked: a rate that is none of the system's fixed ones (250,000) is set
    // as a number (BOTHER); a driver that still runs at another rate is refused, not trusted.
    if (const qint32 now = lineBaud(int(d_->port.handle())); now != 0 && now != s.baud) {
        if (!setLineBaud(int(d_->port.handle()), s.baud) || lineBaud(int(d_->port.handle())) != s.baud)
            return refuse(QStringLiteral("端口不接受波特率 %1（驱动仍按 %2 波特收发）。").arg(s.baud).arg(now));
    }
#endif
#ifdef Q_OS_WIN
    {
        HANDLE h = reinterpret_cast<HANDLE>(d_->port.handle());
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (::GetCommState(h, &dcb) && dcb.BaudRate != DWORD(s.baud))
            return refuse(QStringLiteral("端口不接受波特率 %1（驱动仍按 %2 波特收发）。")
                              .arg(s.baud)
                              .arg(qulonglong(dcb.BaudRate)));
        // The driver's receive buffer holds at least 50 ms of the line at this rate (10 bits a
        // byte), so a busy moment of the program loses nothing at 3 Mbaud either.
        const qint64 perSecond = std::max<qint64>(1, s.baud / 10);
        const DWORD in = DWORD(std::max<qint64>(16 * 1024, (perSecond * 50 / 1000 + 4095) / 4096 * 4096));
        ::SetupComm(h, in, 4096);
        DWORD errors = 0;
        ::ClearCommError(h, &errors, nullptr);  // what an earlier user left counts for nobody
        d_->winErrors = LineErrors{true};
    }
#endif
#ifdef Q_OS_UNIX
    // Some drivers (pseudo-terminals among them) take a format and quietly keep another.
    termios t{};
    if (::tcgetattr(d_->port.handle(), &t) == 0) {
        static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        if ((t.c_cflag & CSIZE) != kSizes[s.dataBits - 5])
            return refuse(QStringLiteral("端口不接受数据位 %1（它仍按原来的数据位收发）。").arg(s.dataBits));
        if (bool(t.c_cflag & PARENB) != (s.parity != LineSettings::Parity::None))
            return refuse(QStringLiteral("端口不接受校验“%1”（它仍按原来的校验收发）。").arg(parityName(s.parity)));
    }
#endif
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

bool QtSerialPort::setControlLines(ControlLines lines)
{
    if (!d_->port.isOpen())
        return false;
    // With RTS/CTS flow control the port drives RTS itself: it keeps its level.
    const bool rtsFree = d_->port.flowControl() != QSerialPort::HardwareControl;
#if defined(Q_OS_UNIX)
    // One TIOCMSET with both lines; the other modem-control bits (OUT1, OUT2, LOOP) as they are.
    int bits = 0;
    if (::ioctl(d_->port.handle(), TIOCMGET, &bits) != 0)
        return false;
    bits = lines.dtr ? bits | TIOCM_DTR : bits & ~TIOCM_DTR;
    if (rtsFree)
        bits = lines.rts ? bits | TIOCM_RTS : bits & ~TIOCM_RTS;
    return ::ioctl(d_->port.handle(), TIOCMSET, &bits) == 0;
#elif defined(Q_OS_WIN)
    // Windows has no request that sets both lines' levels (EscapeCommFunction takes one line per
    // call). The nearest is one SetCommState whose DCB holds both lines' modes: the driver sets
    // them together in one request, microseconds apart, with no return to the program between.
    // The port's other settings are read back first and written unchanged.
    HANDLE h = reinterpret_cast<HANDLE>(d_->port.handle());
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb))
        return false;
    dcb.fDtrControl = lines.dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (rtsFree)
        dcb.fRtsControl = lines.rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    return ::SetCommState(h, &dcb) != 0;
#else
    return ISerialPort::setControlLines(lines);
#endif
}

std::optional<ControlLines> QtSerialPort::controlLines() const
{
    if (!d_->port.isOpen())
        return std::nullopt;
#ifdef Q_OS_UNIX
    int bits = 0;
    if (::ioctl(d_->port.handle(), TIOCMGET, &bits) != 0)
        return std::nullopt;
    return ControlLines{bool(bits & TIOCM_DTR), bool(bits & TIOCM_RTS)};
#else
    d_->port.clearError();
    const QSerialPort::PinoutSignals bits = d_->port.pinoutSignals();
    if (d_->port.error() != QSerialPort::NoError) {
        d_->port.clearError();
        return std::nullopt;
    }
    return ControlLines{bool(bits & QSerialPort::DataTerminalReadySignal),
                        bool(bits & QSerialPort::RequestToSendSignal)};
#endif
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

LineErrors QtSerialPort::lineErrors()
{
    LineErrors e;
    if (!d_->port.isOpen())
        return e;
#if defined(Q_OS_LINUX)
    // A pseudo-terminal refuses (EINVAL or ENOTTY): unknown, not an error of the port.
    serial_icounter_struct c{};
    if (::ioctl(d_->port.handle(), TIOCGICOUNT, &c) != 0)
        return e;
    e.known = true;
    e.overrun = quint64(std::max(0, c.overrun));
    e.bufferOverrun = quint64(std::max(0, c.buf_overrun));
    e.framing = quint64(std::max(0, c.frame));
    e.parity = quint64(std::max(0, c.parity));
    e.breaks = quint64(std::max(0, c.brk));
#elif defined(Q_OS_WIN)
    DWORD errors = 0;
    if (!::ClearCommError(reinterpret_cast<HANDLE>(d_->port.handle()), &errors, nullptr))
        return e;
    LineErrors& w = d_->winErrors;
    w.known = true;
    w.overrun += (errors & CE_OVERRUN) ? 1 : 0;
    w.bufferOverrun += (errors & CE_RXOVER) ? 1 : 0;
    w.framing += (errors & CE_FRAME) ? 1 : 0;
    w.parity += (errors & CE_RXPARITY) ? 1 : 0;
    w.breaks += (errors & CE_BREAK) ? 1 : 0;
    e = w;
#endif
    return e;
}

}  // namespace wn
