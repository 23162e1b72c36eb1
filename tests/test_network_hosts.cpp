// Host names and IPv6 on the computer's side of the link, on loopback only (127.0.0.1, ::1 and
// "localhost"): the TCP client and the UDP target by name or IPv6 address, a server on ::1, and
// the checks on what is typed.
#include <gtest/gtest.h>

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include "fakes.h"
#include "net_fakes.h"
#include "network/net_link.h"
#include "network/net_session.h"

using namespace wn;
using namespace wn::test;

namespace {

struct Real {
    QtNetLink link;
    RecordingDialogs dialogs;
    StringLog log;
    NetSession session{link, dialogs, log, [] {
                           return QList<QHostAddress>{QHostAddress::LocalHost, QHostAddress::LocalHostIPv6};
                       }};
    bool connected()
    {
        return QTest::qWaitFor([&] { return !session.peers().isEmpty(); }, 5000);
    }
};

bool haveIpv6Loopback()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

}  // namespace

TEST(NetworkHosts, WhatIsTypedIsAnAddressANameOrRefused)
{
    struct Case {
        const char* text;
        const char* host;  // "": refused
    };
    for (const Case& c : std::vector<Case>{{"127.0.0.1", "127.0.0.1"},
                                           {" ::1 ", "::1"},
                                           {"fe80::1", "fe80::1"},
                                           {"localhost", "localhost"},
                                           {"module-7.lan", "module-7.lan"},
                                           {"例子.测试", "例子.测试"},
                                           {"", ""},
                                           {"1.2.3", ""},
                                           {"300.1.1.1", ""},
                                           {"::g", ""},
                                           {"a b", ""},
                                           {"a..b", ""},
                                           {"http://x", ""},
                                           {"x;rm", ""}}) {
        EXPECT_EQ(NetSession::parseHost(QString::fromUtf8(c.text)), QString::fromUtf8(c.host)) << c.text;
    }
    // A refused remote: one box naming the field, nothing opened.
    FakeNetLink link;
    RecordingDialogs dialogs;
    StringLog log;
    NetSession s(link, dialogs, log, [] { return QList<QHostAddress>{}; });
    EXPECT_FALSE(s.start({NetMode::TcpClient, "", "", "a b", "5000"}));
    EXPECT_FALSE(s.start({NetMode::Udp, "::", "5000", "1.2.3", "5000"}));
    EXPECT_FALSE(s.start({NetMode::TcpServer, "::1::", "5000", "", ""}));
    EXPECT_TRUE(link.calls.isEmpty());
    ASSERT_EQ(dialogs.boxes.size(), 3);
    EXPECT_EQ(dialogs.boxes[0].text, "远程IP地址“a b”不是有效的 IPv4 地址、IPv6 地址或主机名。");
    EXPECT_TRUE(dialogs.boxes[1].text.startsWith("远程IP地址“1.2.3”"));
    EXPECT_TRUE(dialogs.boxes[2].text.startsWith("本地IP地址“::1::”"));
    // "::" is every IPv6 address of this computer.
    EXPECT_TRUE(s.start({NetMode::TcpServer, "::", "5000", "", ""}));
    EXPECT_EQ(link.calls, QStringList{"listen [::]:5000"});
}

TEST(NetworkHosts, TcpClientByNameAndByIpv6Address)
{
    // "localhost" is looked up without the window waiting; the server takes both families.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::Any, 0));
    {
        Real r;
        ASSERT_TRUE(r.session.start({NetMode::TcpClient, "", "", "localhost", QString::number(server.serverPort())}));
        EXPECT_TRUE(r.log.text.contains("[正在连接 localhost:" + QString::number(server.serverPort()) + "]"));
        ASSERT_TRUE(r.connected()) << r.log.text.toStdString();
        ASSERT_TRUE(server.waitForNewConnection(2000) || server.hasPendingConnections());
        QTcpSocket* peer = server.nextPendingConnection();
        ASSERT_TRUE(r.session.send("hi", false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() >= 2; }, 3000));
        EXPECT_EQ(peer->readAll(), "hi");
    }
    if (!haveIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    QTcpServer v6;
    ASSERT_TRUE(v6.listen(QHostAddress::LocalHostIPv6, 0));
    Real r;
    ASSERT_TRUE(r.session.start({NetMode::TcpClient, "", "", "::1", QString::number(v6.serverPort())}));
    ASSERT_TRUE(r.connected()) << r.log.text.toStdString();
    EXPECT_EQ(r.session.peers(), QStringList{"[::1]:" + QString::number(v6.serverPort())});
}

TEST(NetworkHosts, ServerAndUdpOnIpv6Loopback)
{
    if (!haveIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHostIPv6, 0);
        port = probe.serverPort();
    }
    Real server;
    ASSERT_TRUE(server.session.start({NetMode::TcpServer, "::1", QString::number(port), "", ""}));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHostIPv6, port);
    ASSERT_TRUE(server.connected());
    EXPECT_TRUE(server.session.peers().front().startsWith("[::1]:"));
    client.write("\x00\x01 v6\r\n", 7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.session.receivedBytes() == 7; }, 3000));
    EXPECT_TRUE(server.log.text.endsWith(QString::fromLatin1("\x00\x01 v6\r\n", 7)));

    // UDP bound on ::1 with an IPv6 target, and bound on 127.0.0.1 with "localhost" as target.
    QUdpSocket far6, far4;
    ASSERT_TRUE(far6.bind(QHostAddress::LocalHostIPv6, 0));
    ASSERT_TRUE(far4.bind(QHostAddress::LocalHost, 0));
    Real u6, u4;
    ASSERT_TRUE(
        u6.session.start({NetMode::Udp, "::1", QString::number(port), "::1", QString::number(far6.localPort())}));
    ASSERT_TRUE(u6.connected());
    ASSERT_TRUE(u6.session.send("six", false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return far6.hasPendingDatagrams(); }, 3000));
    EXPECT_EQ(far6.receiveDatagram().data(), "six");

    ASSERT_TRUE(u4.session.start(
        {NetMode::Udp, "127.0.0.1", QString::number(port), "localhost", QString::number(far4.localPort())}));
    ASSERT_TRUE(u4.connected()) << u4.log.text.toStdString();
    EXPECT_EQ(u4.session.peers(), QStringList{"127.0.0.1:" + QString::number(far4.localPort())});
    ASSERT_TRUE(u4.session.send("four", false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return far4.hasPendingDatagrams(); }, 3000));
    EXPECT_EQ(far4.receiveDatagram().data(), "four");
}

// A peer that sends a little every millisecond is read in pauses (the window wakes a few times,
// not once per piece), and nothing is lost or reordered.
TEST(NetworkLink, SmallPiecesAreReadInPausesNothingLost)
{
    QtNetLink link;
    QString error;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    ASSERT_TRUE(link.listen(QHostAddress::LocalHost, port, &error)) << error.toStdString();
    QByteArray got;
    int reads = 0;
    QObject::connect(&link, &INetLink::received, [&](const QString&, const QByteArray& b) {
        got += b;
        ++reads;
    });
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(peer.waitForConnected(3000));
    QByteArray sent;
    for (int i = 0; i < 200; ++i) {
        const QByteArray piece = QByteArray::number(i).rightJustified(8, '0') + "\r\n";
        sent += piece;
        peer.write(piece);
        peer.flush();
        QTest::qWait(1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == sent.size(); }, 3000));
    EXPECT_EQ(got, sent);
    EXPECT_LT(reads, 100) << "one read per piece: not paced";
}

// The peer hangs up while packets keep going (as repeat sending does): the sent counter ends at
// exactly what the peer read. A packet sent after the hang-up, before the socket has heard of it,
// is not counted; one that stays queued when the connection ends is not counted either.
TEST(NetworkHosts, AHangUpCountsOnlyWhatThePeerRead)
{
    QTcpServer far;
    ASSERT_TRUE(far.listen(QHostAddress::LocalHost, 0));
    Real r;
    ASSERT_TRUE(r.session.start({NetMode::TcpClient, "", "", "127.0.0.1", QString::number(far.serverPort())}));
    ASSERT_TRUE(far.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> peer(far.nextPendingConnection());
    ASSERT_TRUE(r.connected());

    const QString packet = QStringLiteral("0123456789abcdefghij");  // 22 bytes with CR LF
    QByteArray read;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(r.session.send(packet, true));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                read += peer->readAll();
                return read.size() == 22 * (i + 1);
            },
            3000));
    }
    // The peer hangs up; the next packet comes before the console's socket has looked.
    peer->close();
    r.session.send(packet, true);
    QTest::qWait(100);
    EXPECT_TRUE(r.session.peers().isEmpty());
    EXPECT_EQ(r.session.sentBytes(), quint64(read.size()));
    EXPECT_EQ(read.size(), 22 * 5);
}
