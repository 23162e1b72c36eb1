// The link table's rows: the module's links paired with the network page's peers that are their
// other ends, by port, and the peers left over.
#include <gtest/gtest.h>

#include "answers/link_table.h"

using namespace wn;

namespace {

// Every link goes to the same remote address, so the cases differ only in ports and in the server
// flag.
LinkState link(int id, int remotePort, int localPort, bool server = false)
{
    LinkState l;
    l.id = id;
    l.type = QStringLiteral("TCP");
    l.remote = QStringLiteral("192.168.4.2");
    l.remotePort = remotePort;
    l.localPort = localPort;
    l.server = server;
    return l;
}

// Sent and received default to zero; only the check after the loop reads them.
PeerEnd peer(int port, quint64 sent = 0, quint64 received = 0)
{
    return {QStringLiteral("192.168.4.1:%1").arg(port), QStringLiteral("192.168.4.1"), port, 0, sent, received};
}

// "<link id or ->/<peer port or ->" per row.
QStringList pairs(const QList<LinkRow>& rows)
{
    QStringList out;
    for (const LinkRow& r : rows)
        out << (r.module ? QString::number(r.module->id) : QStringLiteral("-")) + QLatin1Char('/')
                + (r.pc ? QString::number(r.pc->port) : QStringLiteral("-"));
    return out;
}

}  // namespace

TEST(LinkTable, PairsTheModulesLinksWithThePeers)
{
    struct Case {
        const char* what;
        std::map<int, LinkState> links;
        QList<PeerEnd> peers;
        // Passed as combineLinks' third argument; the case where the module is the server passes 0
        // and still pairs by local port.
        int pcPort;
        QStringList rows;
    };
    // The rows follow link order, then the unpaired peers. In the first case the peers come as
    // 4002 then 4001, yet link 0 (local 4001) gives "0/4001" first. An unmatched link shows "-"
    // for its peer, and a leftover peer "-" for its link.
    const Case cases[] = {
        {"the module a client of the computer's server: its local port is the peer's",
         {{0, link(0, 5000, 4001)}, {1, link(1, 5000, 4002)}},
         {peer(4002), peer(4001)},
         5000,
         {"0/4001", "1/4002"}},
        {"a link to another server is not the computer's, whatever its port",
         {{0, link(0, 80, 4001)}},
         {peer(4001)},
         5000,
         {"0/-", "-/4001"}},
        {"the computer a client of the module's server (its own port unknown)",
         {{0, link(0, 51234, 333, true)}},
         {peer(333)},
         0,
         {"0/333"}},
        {"a CONNECT without a status answer: paired when one peer alone is left for it",
         {{0, link(0, 5000, 0)}},
         {peer(4001)},
         5000,
         {"0/4001"}},
        {"... but not when two could be its end",
         {{0, link(0, 5000, 0)}},
         {peer(4001), peer(4002)},
         5000,
         {"0/-", "-/4001", "-/4002"}},
        {"peers only: the table opened after the links were made", {}, {peer(4001, 7, 9)}, 5000, {"-/4001"}},
    };
    // SCOPED_TRACE tags any failure with the case's description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pairs(combineLinks(c.links, c.peers, c.pcPort)), c.rows);
    }
    // A peer-only row keeps that peer's byte counts, here 7 sent and 9 received, unchanged.
    const QList<LinkRow> rows = combineLinks({}, {peer(4001, 7, 9)}, 5000);
    EXPECT_EQ(rows.front().pc->sent, 7u);
    EXPECT_EQ(rows.front().pc->received, 9u);
}
