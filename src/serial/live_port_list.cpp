#include "serial/live_port_list.h"

#include "serial/port_discovery.h"

namespace wn {

QString portForOpen(const PortListState& s)
{
    if (!s.typed)
        return s.portText;
    if (const qsizetype i = s.friendlyNames.indexOf(s.shownText); i >= 0 && i < s.portNames.size())
        return s.portNames.at(i);
    return s.shownText;
}

PortListUpdate refreshPortList(const PortListState& now, const QList<DeviceRecord>& devices)
{
    const PortListing listing = buildPortListing(devices);
    PortListUpdate out;
    out.report = listing.report;
    PortListState& s = out.state;
    s.friendlyNames = listing.friendlyNames;
    s.portNames = listing.portNames;

    // A text typed into the port box is the user's: keep it.
    if (now.typed) {
        s.typed = true;
        s.shownText = now.shownText;
        s.portText = now.portText;
        s.index = -1;
        return out;
    }
    // The chosen port, by its port name.
    const qsizetype at = now.portText.isEmpty() ? -1 : s.portNames.indexOf(now.portText);
    if (at >= 0) {
        s.index = now.index >= 0 ? int(at) : -1;
        s.shownText = s.friendlyNames.at(at);
        s.portText = s.portNames.at(at);
        return out;
    }
    // The choice is gone (or there was none): as a scan leaves the lists.
    s.index = -1;
    if (!s.portNames.isEmpty()) {
        s.shownText = s.friendlyNames.first();
        s.portText = s.portNames.first();
    }
    return out;
}

}  // namespace wn
