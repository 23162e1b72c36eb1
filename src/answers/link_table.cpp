#include "answers/link_table.h"

namespace wn {

QList<LinkRow> combineLinks(const std::map<int, LinkState>& links, const QList<PeerEnd>& peers, int pcPort)
{
    QList<LinkRow> rows;
    QList<bool> taken(peers.size(), false);
    const auto fits = [pcPort](const LinkState& l) {
        return pcPort <= 0 || l.remotePort <= 0 || l.remotePort == pcPort;
    };
    for (const auto& [id, l] : links) {
        LinkRow row{l, std::nullopt};
        if (l.localPort > 0 && fits(l)) {
            for (qsizetype i = 0; i < peers.size(); ++i) {
                if (!taken[i] && peers[i].port == l.localPort) {
                    taken[i] = true;
                    row.pc = peers[i];
                    break;
                }
            }
        }
        rows << row;
    }
    // A link whose local port the module has not said (a CONNECT line before any status answer)
    // is paired when it reaches the computer's port and one peer alone is left for it.
    QList<qsizetype> left;
    for (qsizetype i = 0; i < peers.size(); ++i) {
        if (!taken[i])
            left << i;
    }
    QList<qsizetype> open;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const LinkState& l = *rows[r].module;
        if (!rows[r].pc && l.localPort <= 0 && pcPort > 0 && l.remotePort == pcPort)
            open << r;
    }
    if (open.size() == 1 && left.size() == 1) {
        rows[open.front()].pc = peers[left.front()];
        taken[left.front()] = true;
    }
    for (qsizetype i = 0; i < peers.size(); ++i) {
        if (!taken[i])
            rows << LinkRow{std::nullopt, peers[i]};
    }
    return rows;
}

}  // namespace wn
