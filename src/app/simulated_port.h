#pragma once
#include <QObject>
#include <memory>

#include "platform/port_enumerator.h"

namespace wn {

// The simulated module served on a pseudo-terminal inside the console's process, listed
// after the real ports as "WN7330 模拟模块 (<device path>)".
class SimulatedPort {
public:
    SimulatedPort();
    ~SimulatedPort();
    bool start(QString* error);
    QString devicePath() const;
    DeviceRecord record() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace wn
