#include "platform/port_enumerator.h"

#include <QCollator>
#include <QSerialPortInfo>
#include <algorithm>

namespace wn {

QList<DeviceRecord> QtPortEnumerator::devices()
{
    QList<DeviceRecord> out;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        DeviceRecord r;
        r.portName = info.portName();
        r.portNameOk = !r.portName.isEmpty();
        const QString desc = info.description().trimmed();
        r.friendlyName =
            desc.isEmpty() ? info.portName() : desc + QStringLiteral(" (") + info.portName() + QLatin1Char(')');
        r.hasFriendlyName = true;
        out.append(r);
    }
    // The platform gives no meaningful order on Linux: sort by port name so the list is
    // stable between scans.
#ifndef Q_OS_WIN
    QCollator natural;
    natural.setNumericMode(true);  // ttyUSB2 before ttyUSB10
    natural.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&](const DeviceRecord& a, const DeviceRecord& b) {
        return natural.compare(a.portName, b.portName) < 0;
    });
#endif
    return out;
}

}  // namespace wn
