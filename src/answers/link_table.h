#pragma once
// The module's links beside the computer's end of them: each link as the module's answers tell
// it (LinkState), paired with the network page's peer that is its other end, and the peers the
// module has not told of (yet). A peer is the other end of a link when the peer's port is the
// link's local port (the module's end) and, where the computer's own port is known (its server
// or UDP port), the link's remote port is that port.
#include <QList>
#include <QString>
#include <map>
#include <optional>

#include "answers/module_answers.h"

namespace wn {

// The computer's end as the network page counts it, from the moment the peer came.
struct PeerEnd {
    QString peer;  // "address:port", the module's end as the computer sees it
    QString address;
    int port = 0;
    qint64 sinceMs = 0;
    quint64 sent = 0;  // bytes the computer sent to it
    quint64 received = 0;  // bytes the computer received from it
};

struct LinkRow {
    std::optional<LinkState> module;
    std::optional<PeerEnd> pc;
};

// Links in the order of their ids, each with its peer when one is its other end; then the peers
// left over. `pcPort`: the port the computer listens on or is bound to (0: a client, unknown).
QList<LinkRow> combineLinks(const std::map<int, LinkState>& links, const QList<PeerEnd>& peers, int pcPort);

}  // namespace wn
