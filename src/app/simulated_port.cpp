/*
 * Wraps a SimPtyServer behind a private Impl; start and devicePath forward to that one server, and
 * record lists its device path.
 */
#include "app/simulated_port.h"

#include "sim/pty_server.h"

namespace wn {

struct SimulatedPort::Impl {
    SimPtyServer server;
};

SimulatedPort::SimulatedPort() : d_(std::make_unique<Impl>())
{}
SimulatedPort::~SimulatedPort() = default;

bool SimulatedPort::start(QString* error)
{
    return d_->server.start(error);
}

QString SimulatedPort::devicePath() const
{
    return d_->server.devicePath();
}

DeviceRecord SimulatedPort::record() const
{
    DeviceRecord r;
    // The device path appears both in the friendly name and as the port name.
    r.friendlyName = QStringLiteral("WN7330 模拟模块 (") + devicePath() + QLatin1Char(')');
    r.portName = devicePath();
    return r;
}

}  // namespace wn
