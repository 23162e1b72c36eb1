// The simulated module's real network side: the state machine against a fake network (what
// it asks for, what it says when sockets report), and the socket driver on loopback.

#include "sim/module.h"
#include "sim/net_driver.h"
#include "sim/network.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include "fakes.h"

using namespace wn;

namespace {

struct FakeNet : SimNetwork {
    bool isReal(const QByteArray& host) const override { return host.startsWith("127."); }
    bool open(int link, const QByteArray& type, const QByteArray& host, int remotePort, int localPort) override
    {
        opens.append(QByteArray::number(link) + " " + type + " " + host + ":" + QByteArray::number(remotePort) + " "
                     + QByteArray::number(localPort));
        return openResult;
    }
    void send(int link, const QByteArray& data) override { sent.append(QByteArray::number(link) + ":" + data); }
    void close(int link) override { closed.append(link); }
    bool listen(int port) override
    {
        listens.append(port);
        return listenResult;
    }
    void stopListening() override { ++stops; }

    bool openResult = true;
    bool listenResult = true;
    QList<QByteArray> opens, sent;
    QList<int> closed, listens;
    int stops = 0;
};

struct NetSim {
    FakeNet net;
    SimModule module{7};
    qint64 now = 0;
    NetSim() { module.setNetwork(&net); }
    QByteArray settle(qint64 ms = 5000)
    {
        now += ms;
        return module.takeOutput(now);
    }
    QByteArray cmd(const QByteArray& line)
    {
        module.feed(line + "\r\n", now);
        return settle();
    }
    QByteArray send(const QByteArray& bytes)
    {
        module.feed(bytes, now);
        return settle();
    }
};

const QByteArray kOk = "\r\nOK\r\n";
const QByteArray kErr = "\r\nERROR\r\n";

}  // namespace

TEST(SimModuleNetwork, SingleLinkToThisComputer)
{
    NetSim s;
    // The computer is a client of the module's own network: no access point needed.
    const QByteArray start = R"(AT+CIPSTART="TCP","127.0.0.1",5000)";
    EXPECT_EQ(s.cmd(start), start + "\r\n");  // the answer waits for the socket
    ASSERT_EQ(s.net.opens, QList<QByteArray>{"0 TCP 127.0.0.1:5000 0"});
    EXPECT_EQ(s.cmd("AT"), "AT\r\nbusy p...\r\n");
    s.module.netOpened(0, true, 40000, s.now);
    EXPECT_EQ(s.settle(), "CONNECT\r\n" + kOk);
    EXPECT_EQ(s.cmd("AT+CIPSTATUS"),
              "AT+CIPSTATUS\r\nSTATUS:5\r\n+CIPSTATUS:0,\"TCP\",\"127.0.0.1\",5000,40000,0\r\n" + kOk);

    // Data sent with AT+CIPSEND goes out on the socket exactly, line ends and all.
    EXPECT_EQ(s.cmd("AT+CIPSEND=7"), "AT+CIPSEND=7\r\n" + kOk + "> ");
    EXPECT_EQ(s.send("hi\r\n你"), "\r\nRecv 7 bytes\r\n\r\nSEND OK\r\n");
    EXPECT_EQ(s.net.sent, QList<QByteArray>{"0:hi\r\n你"});

    // What the peer sends arrives as +IPD, long data in segments.
    s.module.netReceived(0, "abc", s.now);
    EXPECT_EQ(s.settle(), "\r\n+IPD,3:abc");
    const QByteArray big(SimModule::kMaxIpdChunk + 5, 'x');
    s.module.netReceived(0, big, s.now);
    EXPECT_EQ(s.settle(), "\r\n+IPD,1460:" + big.left(1460) + "\r\n+IPD,5:xxxxx");

    // The peer closes.
    s.module.netClosed(0, s.now);
    EXPECT_EQ(s.settle(), "CLOSED\r\n");
    EXPECT_TRUE(s.net.closed.isEmpty());  // its socket is gone already
    EXPECT_EQ(s.cmd("AT+CIPSEND=1"), "AT+CIPSEND=1\r\n" + kErr);
    s.module.netReceived(0, "late", s.now);
    EXPECT_EQ(s.settle(), "");

    // Other hosts stay simulated.
    EXPECT_TRUE(s.cmd(R"(AT+CWJAP="WN7330","5820417396")").endsWith(kOk));
    EXPECT_EQ(s.cmd(R"(AT+CIPSTART="TCP","10.0.0.1",80)"), "AT+CIPSTART=\"TCP\",\"10.0.0.1\",80\r\nCONNECT\r\n" + kOk);
    EXPECT_EQ(s.net.opens.size(), 1);
}

TEST(SimModuleNetwork, FailuresAnswerError)
{
    NetSim s;
    const QByteArray start = R"(AT+CIPSTART="UDP","127.0.0.1",5000,6000)";
    s.net.openResult = false;  // e.g. the local port is taken
    EXPECT_EQ(s.cmd(start), start + "\r\n" + kErr);
    s.net.openResult = true;
    s.cmd(start);
    EXPECT_EQ(s.net.opens.last(), "0 UDP 127.0.0.1:5000 6000");
    s.module.netOpened(0, false, 0, s.now);  // refused, timed out
    EXPECT_EQ(s.settle(), kErr);
    EXPECT_EQ(s.cmd("AT"), "AT\r\n" + kOk);  // no longer busy
    EXPECT_EQ(s.cmd("AT+CIPCLOSE"), "AT+CIPCLOSE\r\n" + kErr);
    s.module.netOpened(0, true, 1, s.now);  // a stale report changes nothing
    EXPECT_EQ(s.settle(), "");
    // Without the soft AP or a network, this computer is out of reach too.
    s.cmd("AT+CWMODE=1");
    EXPECT_EQ(s.cmd(start), start + "\r\n" + kErr);
    EXPECT_EQ(s.net.opens.size(), 2);
}

TEST(SimModuleNetwork, ServerTakesClientsOnFreeLinks)
{
    NetSim s;
    s.cmd("AT+CIPMUX=1");
    s.net.listenResult = false;
    EXPECT_EQ(s.cmd("AT+CIPSERVER=1,5001"), "AT+CIPSERVER=1,5001\r\nbind fail\r\n" + kErr);
    EXPECT_EQ(s.module.netAccepted("127.0.0.1", 1, 5001, s.now), -1);  // not serving
    s.net.listenResult = true;
    EXPECT_EQ(s.cmd("AT+CIPSERVER=1,5001"), "AT+CIPSERVER=1,5001\r\n" + kOk);
    EXPECT_EQ(s.net.listens, (QList<int>{5001, 5001}));

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.module.netAccepted("127.0.0.1", 40000 + i, 5001, s.now), i);
    EXPECT_EQ(s.module.netAccepted("127.0.0.1", 40009, 5001, s.now), -1);  // all five taken
    EXPECT_EQ(s.settle(), "0,CONNECT\r\n1,CONNECT\r\n2,CONNECT\r\n3,CONNECT\r\n4,CONNECT\r\n");

    s.module.netReceived(3, "from three", s.now);
    EXPECT_EQ(s.settle(), "\r\n+IPD,3,10:from three");
    EXPECT_EQ(s.cmd("AT+CIPSEND=2,3"), "AT+CIPSEND=2,3\r\n" + kOk + "> ");
    s.send("abc");
    EXPECT_EQ(s.net.sent, QList<QByteArray>{"2:abc"});
    s.module.netClosed(1, s.now);
    EXPECT_EQ(s.settle(), "1,CLOSED\r\n");
    EXPECT_EQ(s.cmd("AT+CIPCLOSE=0"), "AT+CIPCLOSE=0\r\n0,CLOSED\r\n" + kOk);
    EXPECT_EQ(s.net.closed, QList<int>{0});
    EXPECT_EQ(s.module.netAccepted("127.0.0.1", 40010, 5001, s.now), 0);  // a freed link is reused
    s.settle();

    // Stopping the server drops its clients; a reset drops everything.
    EXPECT_EQ(s.cmd("AT+CIPSERVER=0"), "AT+CIPSERVER=0\r\n0,CLOSED\r\n2,CLOSED\r\n3,CLOSED\r\n4,CLOSED\r\n" + kOk);
    EXPECT_EQ(s.net.stops, 1);
    s.cmd("AT+CIPSERVER=1,5001");
    s.module.netAccepted("127.0.0.1", 40011, 5001, s.now);
    s.cmd("AT+RST");
    EXPECT_EQ(s.net.stops, 2);
    EXPECT_EQ(s.net.closed.last(), 0);
}

// The driver on real loopback sockets, without a pty: the module's TCP link to a test server,
// its UDP link to a test socket, and its server taking a test client.
TEST(SimSocketNetwork, CarriesDataOnLoopback)
{
    SimModule module(7);
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    SimSocketNetwork net(
        module, [&] { return clock.elapsed(); }, [&] { out += module.takeOutput(clock.elapsed() + 100000); });
    module.setNetwork(&net);
    auto feed = [&](const QByteArray& b) {
        module.feed(b, clock.elapsed());
        out += module.takeOutput(clock.elapsed() + 100000);
    };
    auto waitOut = [&](const QByteArray& tail) { return QTest::qWaitFor([&] { return out.endsWith(tail); }, 3000); };

    EXPECT_TRUE(net.isReal("127.0.0.1"));
    EXPECT_TRUE(net.isReal("127.9.9.9"));
    EXPECT_FALSE(net.isReal("10.0.0.1"));
    EXPECT_FALSE(net.isReal("localhost"));
    EXPECT_FALSE(net.isReal("0.0.0.0"));

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QByteArray port = QByteArray::number(server.serverPort());
    feed("AT+CIPSTART=\"TCP\",\"127.0.0.1\"," + port + "\r\n");
    ASSERT_TRUE(waitOut("CONNECT\r\n\r\nOK\r\n")) << out.constData();
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(1000));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(peer);
    feed("AT+CIPSEND=5\r\nhello");
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() >= 5; }, 3000));
    EXPECT_EQ(peer->readAll(), "hello");
    peer->write("world");
    ASSERT_TRUE(waitOut("\r\n+IPD,5:world")) << out.constData();
    peer->close();
    ASSERT_TRUE(waitOut("CLOSED\r\n")) << out.constData();

    // A refused connection answers ERROR and frees the module.
    server.close();
    feed("AT+CIPSTART=\"TCP\",\"127.0.0.1\"," + port + "\r\n");
    ASSERT_TRUE(waitOut("\r\nERROR\r\n")) << out.constData();

    // UDP: only the peer the link names is heard.
    QUdpSocket udpPeer, stranger;
    ASSERT_TRUE(udpPeer.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    feed("AT+CIPSTART=\"UDP\",\"127.0.0.1\"," + QByteArray::number(udpPeer.localPort()) + "\r\n");
    ASSERT_TRUE(waitOut("CONNECT\r\n\r\nOK\r\n")) << out.constData();
    feed("AT+CIPSEND=3\r\nudp");
    ASSERT_TRUE(QTest::qWaitFor([&] { return udpPeer.hasPendingDatagrams(); }, 3000));
    QHostAddress from;
    quint16 fromPort = 0;
    QByteArray dg(64, 0);
    dg.truncate(udpPeer.readDatagram(dg.data(), dg.size(), &from, &fromPort));
    EXPECT_EQ(dg, "udp");
    stranger.writeDatagram("nope", from, fromPort);
    udpPeer.writeDatagram("back", from, fromPort);
    ASSERT_TRUE(waitOut("\r\n+IPD,4:back")) << out.constData();
    EXPECT_FALSE(out.contains("nope"));
    feed("AT+CIPCLOSE\r\n");

    // The module as server on 127.0.0.1, a client connects.
    QTcpServer probe;  // a free port
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 serverPort = probe.serverPort();
    probe.close();
    feed("AT+CIPMUX=1\r\nAT+CIPSERVER=1," + QByteArray::number(serverPort) + "\r\n");
    ASSERT_TRUE(waitOut("\r\nOK\r\n"));
    EXPECT_EQ(net.serverPort(), serverPort);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, serverPort);
    ASSERT_TRUE(waitOut("0,CONNECT\r\n")) << out.constData();
    client.write("to module");
    ASSERT_TRUE(waitOut("\r\n+IPD,0,9:to module")) << out.constData();
    feed("AT+CIPSEND=0,2\r\nok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 2; }, 3000));
    EXPECT_EQ(client.readAll(), "ok");
    client.disconnectFromHost();
    ASSERT_TRUE(waitOut("0,CLOSED\r\n")) << out.constData();
    module.setNetwork(nullptr);
}
