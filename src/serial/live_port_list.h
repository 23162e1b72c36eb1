#pragma once
// The port lists follow devices that come and go without a scan. What the two lists show is
// rebuilt from a new enumeration while the user's choice stays chosen when its device is
// still there; a name the user typed into the port box stays as typed.
#include <QStringList>

#include "platform/port_enumerator.h"

namespace wn {

// What the visible list (Combo1) and the hidden list (Combo7) hold.
struct PortListState {
    QStringList friendlyNames;  // Combo1 items
    QStringList portNames;  // Combo7 items, same positions
    int index = -1;  // selected item of both, -1 for none
    QString shownText;  // Combo1 text
    QString portText;  // Combo7 text
    bool typed = false;  // the user typed the port box's text (no item chosen since)
    bool operator==(const PortListState&) const = default;
};

struct PortListUpdate {
    PortListState state;
    QString report;  // the port report of the new enumeration
};

// The port an open uses: the hidden list's text; or, when the user typed into the port box,
// the listed port the text names (its friendly or port name), else the text itself as typed
// (a device path the list cannot see: /dev/pts/3, /dev/serial/by-id/…).
QString portForOpen(const PortListState& state);

// The lists after the devices changed. With the same devices the state comes back unchanged.
PortListUpdate refreshPortList(const PortListState& now, const QList<DeviceRecord>& devices);

}  // namespace wn
