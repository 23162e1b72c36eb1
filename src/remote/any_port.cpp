/*
 * Presents a local and a remote ISerialPort as one port. The name passed to open picks which one
 * is active, and the active port starts as the local one. Every other call goes to the active
 * port. Both ports' signals stay connected for the object's whole life, and relay filters them by
 * the active port at emit time.
 */
#include "remote/any_port.h"

#include "remote/remote_name.h"

namespace wn {

AnySerialPort::AnySerialPort(ISerialPort& local, ISerialPort& remote, QObject* parent)
    : ISerialPort(parent), local_(local), remote_(remote), active_(&local)
{
    relay(local_);
    relay(remote_);
}

void AnySerialPort::relay(ISerialPort& port)
{
    // Only the port in use speaks; the other is closed and has nothing to say.
    connect(&port, &ISerialPort::readyRead, this, [this, &port] {
        if (active_ == &port)
            emit readyRead();
    });
    connect(&port, &ISerialPort::bytesWritten, this, [this, &port](qint64 n) {
        if (active_ == &port)
            emit bytesWritten(n);
    });
    connect(&port, &ISerialPort::failed, this, [this, &port] {
        if (active_ == &port)
            emit failed();
    });
}

bool AnySerialPort::open(const QString& portName, const LineSettings& settings)
{
    // Switching from one kind to the other closes the old port first, so at most one of the two is
    // left open by this object.
    ISerialPort* next = isRemotePortName(portName) ? &remote_ : &local_;
    if (next != active_)
        active_->close();
    active_ = next;
    return active_->open(portName, settings);
}

QString AnySerialPort::settingsProblem(const QString& portName, const LineSettings& settings) const
{
    return (isRemotePortName(portName) ? remote_ : local_).settingsProblem(portName, settings);
}

// Pacing is set on both ports, so the value is already in place whichever of them a later open
// selects.
void AnySerialPort::setReadPacing(int ms)
{
    local_.setReadPacing(ms);
    remote_.setReadPacing(ms);
}

}  // namespace wn
