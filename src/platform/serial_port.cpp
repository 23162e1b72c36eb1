#include "platform/serial_port.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>

namespace wn {

class QtSerialPort::Impl {
public:
    QSerialPort port;
    bool failedOnce = false;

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
    connect(&d_->resume, &QTimer::timeout, this, [this] { d_->release(); });
    connect(&d_->port, &QSerialPort::readyRead, this, [this] {
        if (d_->holding) {
            d_->resumeLater();
            return;
        }
        // A read that brings most of what the system buffers at once means the line is faster
        // than a pause could hold: it is read straight on, as without pacing.
        const bool bigRead = d_->port.bytesAvailable() >= Impl::kFullRead;
        emit readyRead();
        if (d_->pacingMs > 0 && !bigRead && d_->port.isOpen()) {
            d_->sinceDelivery.start();
            d_->hold();
        }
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

bool QtSerialPort::open(const QString& portName, const LineSettings& s)
{
    if (d_->port.isOpen())
        d_->port.close();
    d_->release();
    d_->failedOnce = false;
    d_->port.setPortName(portName);
    QSerialPort::StopBits stop = QSerialPort::OneStop;
    if (s.stop == LineSettings::Stop::OneAndHalf)
        stop = QSerialPort::OneAndHalfStop;
    else if (s.stop == LineSettings::Stop::Two)
        stop = QSerialPort::TwoStop;
    if (!d_->port.open(QIODevice::ReadWrite))
        return false;
    const bool ok = d_->port.setBaudRate(s.baud) && d_->port.setDataBits(QSerialPort::Data8)
                    && d_->port.setParity(QSerialPort::NoParity) && d_->port.setStopBits(stop)
                    && d_->port.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok || d_->port.baudRate() != s.baud) {
        d_->port.close();
        return false;
    }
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
