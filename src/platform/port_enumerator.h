#pragma once
#include <QList>
#include <QString>

namespace wn {

// One serial device as the platform lists it. A device without a friendly name ends the
// list (what the port list logic does with it is decided there); a port name that could not
// be read is reported as such.
struct DeviceRecord {
    bool hasFriendlyName = true;
    QString friendlyName;
    bool portNameOk = true;
    QString portName;
};

class IPortEnumerator {
public:
    virtual ~IPortEnumerator() = default;
    virtual QList<DeviceRecord> devices() = 0;
};

// QSerialPortInfo: the friendly name is the description followed by the port name in
// brackets, or the port name alone when the device has no description.
class QtPortEnumerator : public IPortEnumerator {
public:
    QList<DeviceRecord> devices() override;
};

// A fixed device appended after the real ones (the simulated module).
class ExtraPortEnumerator : public IPortEnumerator {
public:
    ExtraPortEnumerator(IPortEnumerator& base, DeviceRecord extra) : base_(base), extra_(std::move(extra)) {}
    QList<DeviceRecord> devices() override
    {
        auto list = base_.devices();
        list.append(extra_);
        return list;
    }

private:
    IPortEnumerator& base_;
    DeviceRecord extra_;
};

}  // namespace wn
