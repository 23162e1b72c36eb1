#pragma once
#include <QStringList>

#include "platform/port_enumerator.h"

namespace wn {

// The two parallel lists and the text report made from one enumeration.
struct PortListing {
    QStringList friendlyNames;  // Combo1, item i
    QStringList portNames;  // Combo7, item i
    QString report;  // one line per device, CR LF after each
};

// Port name used when the platform could not read a device's port name.
inline QString failedPortName()
{
    return QStringLiteral("Err ");
}

// Turns the platform's device records into list items and the report. A device without a
// friendly name ends the listing: it and every later device are left out.
PortListing buildPortListing(const QList<DeviceRecord>& devices);

}  // namespace wn
