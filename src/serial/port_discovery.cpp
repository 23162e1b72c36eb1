/*
 * Turns enumerated device records into two item-aligned name lists and a CR LF report.
 */
#include "serial/port_discovery.h"

namespace wn {

PortListing buildPortListing(const QList<DeviceRecord>& devices)
{
    PortListing out;
    for (const DeviceRecord& d : devices) {
        if (!d.hasFriendlyName)
            break;
        // An unreadable port name still takes its place, so item i stays one device.
        const QString port = d.portNameOk ? d.portName : failedPortName();
        out.report += QStringLiteral("PortName: ") + port + QLatin1Char('\t') + QStringLiteral("-> FriendlyName: ")
            + d.friendlyName + QStringLiteral("\r\n");
        out.friendlyNames.append(d.friendlyName);
        out.portNames.append(port);
    }
    return out;
}

}  // namespace wn
