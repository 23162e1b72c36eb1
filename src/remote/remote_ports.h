#pragma once
// The remote ports the user opened, listed after the computer's own devices in the port list
// ("远程串口 (rfc2217://lab:7331)"), most recent first, so a board in a rack is chosen like a
// local adapter.
#include <QStringList>

#include "platform/port_enumerator.h"

namespace wn {

class RemotePortList : public IPortEnumerator {
public:
    static constexpr qsizetype kMaxPorts = 8;

    explicit RemotePortList(IPortEnumerator& base) : base_(base) {}
    QList<DeviceRecord> devices() override;

    // Puts the name first (normalised; anything but a remote port name is ignored). True when
    // the list changed.
    bool add(const QString& name);
    bool remove(const QString& name);
    QStringList names() const { return names_; }
    void setNames(const QStringList& names);
    // The friendly name the list shows for a remote port.
    static QString friendlyName(const QString& name);

private:
    IPortEnumerator& base_;
    QStringList names_;
};

}  // namespace wn
