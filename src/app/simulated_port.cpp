#include "app/simulated_port.h"

namespace wn {

struct SimulatedPort::Impl {
    QString path;
};

SimulatedPort::SimulatedPort() : d_(std::make_unique<Impl>()) {}
SimulatedPort::~SimulatedPort() = default;

bool SimulatedPort::start(QString* error)
{
    if (error)
        *error = QStringLiteral("not available");
    return false;
}

QString SimulatedPort::devicePath() const { return d_->path; }

DeviceRecord SimulatedPort::record() const
{
    DeviceRecord r;
    r.friendlyName = QStringLiteral("WN7330 模拟模块 (") + d_->path + QLatin1Char(')');
    r.portName = d_->path;
    return r;
}

}  // namespace wn
