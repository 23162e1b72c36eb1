/*
 * Keeps remote port names most recent first, each in the form remotePortName gives, at most
 * kMaxPorts of them, and lists them after the base list's devices.
 */
#include "remote/remote_ports.h"

#include "remote/remote_name.h"

namespace wn {

QList<DeviceRecord> RemotePortList::devices()
{
    QList<DeviceRecord> list = base_.devices();
    for (const QString& name : names_)
        list.append(DeviceRecord{true, friendlyName(name), true, name});
    return list;
}

QString RemotePortList::friendlyName(const QString& name)
{
    return QStringLiteral("远程串口 (") + name + QLatin1Char(')');
}

bool RemotePortList::add(const QString& name)
{
    const auto address = parseRemotePortName(name);
    if (!address)
        return false;
    const QString n = remotePortName(*address);
    // A name already first changes nothing, so false; one found further down moves to the front
    // and counts as a change.
    if (!names_.isEmpty() && names_.first() == n)
        return false;
    names_.removeAll(n);
    names_.prepend(n);
    while (names_.size() > kMaxPorts)
        names_.removeLast();
    return true;
}

bool RemotePortList::remove(const QString& name)
{
    return names_.removeAll(name) > 0;
}

void RemotePortList::setNames(const QStringList& names)
{
    names_.clear();
    // Added last to first because each add prepends: given a, b, the list ends as a, b.
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        add(*it);
}

}  // namespace wn
