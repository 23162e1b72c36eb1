#include "platform/serial_port.h"

#include <QSerialPort>

namespace wn {

class QtSerialPort::Impl {
public:
    QSerialPort port;
    bool failedOnce = false;
};

QtSerialPort::QtSerialPort(QObject* parent) : ISerialPort(parent), d_(new Impl)
{
    connect(&d_->port, &QSerialPort::readyRead, this, &ISerialPort::readyRead);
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

}  // namespace wn
