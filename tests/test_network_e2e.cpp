// The loop in the real window, offscreen: the serial page drives the simulated module on its
// pseudo-terminal, the network page is the other end of the module's link, on loopback ports
// chosen at run time. Exact text both ways, closes seen on the other side, exact counters.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include "cli/simulated_port.h"
#include "form/names.h"
#include "network/net_session.h"
#include "pty_pair.h"
#include "views/network_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// The window with the simulated module listed, its port opened, and the network functions on.
struct Loop {
    SimulatedPort sim;
    FakePortEnumerator none;
    std::unique_ptr<ExtraPortEnumerator> withSim;
    std::unique_ptr<RealPortWindow> rw;

    bool start()
    {
        QString error;
        if (!sim.start(&error))
            return false;
        withSim = std::make_unique<ExtraPortEnumerator>(none, sim.record());
        rw = std::make_unique<RealPortWindow>(QList<DeviceRecord>{}, withSim.get());
        window().networkView()->setEnabled(true);
        click(ui::Command1);
        return rw->port.isOpen();
    }
    MainWindow& window() { return *rw->window; }
    template <class T> T* w(form::Name<T> name) { return window().form().get(name); }
    void click(form::Name<QAbstractButton> name) { w(name)->click(); }
    void set(form::Name<QLineEdit> name, const QString& text) { w(name)->setText(text); }
    QString serialLog() { return window().receiveLog()->text(); }
    QString netLog() { return window().networkView()->receiveLog()->text(); }
    NetSession& session() { return *window().networkView()->session(); }
    bool serialShows(const QString& text, int count = 1)
    {
        return QTest::qWaitFor([&] { return serialLog().count(text) >= count; }, 5000);
    }
    bool netShows(const QString& text, int count = 1)
    {
        return QTest::qWaitFor([&] { return netLog().count(text) >= count; }, 5000);
    }
    // AT发送 of a text from the serial page.
    void atSend(const QString& text)
    {
        w<QPlainTextEdit>(ui::Text23)->setPlainText(text);
        click(ui::Command86);
    }
    // 文本发送 of a command line.
    void command(const QString& line)
    {
        w<QPlainTextEdit>(ui::Text23)->setPlainText(line + "\n");
        click(ui::Command85);
    }
    void netSend(const QString& text)
    {
        w<QPlainTextEdit>(ui::NetSendBox)->setPlainText(text);
        click(ui::NetSend);
    }
};

}  // namespace

TEST(NetworkLoop, ViewAsTcpServerModuleConnects)
{
    WN_SKIP_WITHOUT_PTYS();
    Loop l;
    ASSERT_TRUE(l.start());
    const QString port = QString::number(freeTcpPort());
    l.w<QComboBox>(ui::Combo12)->setCurrentIndex(2);  // TCP Server
    l.set(ui::Text16, "127.0.0.1");
    l.set(ui::Text17, port);
    l.click(ui::Command10);
    ASSERT_EQ(l.w<QAbstractButton>(ui::Command10)->text(), "断 开");

    l.set(ui::Text8, "127.0.0.1");
    l.set(ui::Text9, port);
    l.click(ui::Command16);
    ASSERT_TRUE(l.serialShows("CONNECT\n\nOK\n")) << l.serialLog().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.session().peers().size() == 1; }, 3000));
    EXPECT_EQ(l.w<QListWidget>(ui::NetPeers)->count(), 2);

    // Module → network: AT发送 of Chinese text arrives exactly (the announced bytes, in GBK).
    l.atSend("你好，WN7330 网络");
    ASSERT_TRUE(l.serialShows("SEND OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.netLog().endsWith("已连接]\n你好，WN7330 网络"); }, 3000))
        << l.netLog().toStdString();
    const qint64 moduleSent = encodeText("你好，WN7330 网络").size();
    EXPECT_EQ(l.session().receivedBytes(), quint64(moduleSent));

    // Network → module: "+IPD,<n>:" with the text, counted as sent.
    l.netSend("来自电脑 abc");
    const qint64 n = encodeText("来自电脑 abc").size();
    ASSERT_TRUE(l.serialShows("+IPD," + QString::number(n) + ":来自电脑 abc")) << l.serialLog().toStdString();
    l.w<QCheckBox>(ui::NetCrLf)->setChecked(true);
    l.netSend("line");
    ASSERT_TRUE(l.serialShows("+IPD,6:line\n")) << l.serialLog().toStdString();
    EXPECT_EQ(l.session().sentBytes(), quint64(n + 6));
    QTest::qWait(150);  // a Timer2 tick
    EXPECT_EQ(l.w<QLabel>(ui::NetSentLabel)->text(), "发送：" + QString::number(n + 6));
    EXPECT_EQ(l.w<QLabel>(ui::NetReceivedLabel)->text(), "接收：" + QString::number(moduleSent));

    // The module closes: the network page shows it.
    l.click(ui::Command79);  // AT+CIPCLOSE
    ASSERT_TRUE(l.netShows("已断开")) << l.netLog().toStdString();
    EXPECT_TRUE(l.session().peers().isEmpty());
    EXPECT_TRUE(l.serialShows("CLOSED\n\nOK\n"));

    // The network page closes: the module says CLOSED by itself.
    l.click(ui::Command16);
    ASSERT_TRUE(l.serialShows("CONNECT\n\nOK\n", 2)) << l.serialLog().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.session().peers().size() == 1; }, 3000));
    const int closedBefore = l.serialLog().count("CLOSED\n");
    l.click(ui::Command10);
    EXPECT_EQ(l.w<QAbstractButton>(ui::Command10)->text(), "连 接");
    ASSERT_TRUE(l.serialShows("CLOSED\n", closedBefore + 1)) << l.serialLog().toStdString();
    EXPECT_TRUE(l.rw->dialogs.boxes.isEmpty());
}

TEST(NetworkLoop, UdpBothWays)
{
    WN_SKIP_WITHOUT_PTYS();
    Loop l;
    ASSERT_TRUE(l.start());
    const QString viewPort = QString::number(freeUdpPort());
    const QString modulePort = QString::number(freeUdpPort());
    ASSERT_NE(viewPort, modulePort);
    l.w<QComboBox>(ui::Combo12)->setCurrentIndex(0);  // UDP
    l.set(ui::Text16, "127.0.0.1");
    l.set(ui::Text17, viewPort);
    l.set(ui::NetRemoteIp, "127.0.0.1");
    l.set(ui::NetRemotePort, modulePort);
    l.click(ui::Command10);
    ASSERT_EQ(l.w<QAbstractButton>(ui::Command10)->text(), "断 开");

    l.set(ui::Text1, "127.0.0.1");
    l.set(ui::Text2, viewPort);
    l.set(ui::Text3, modulePort);
    l.click(ui::Command2);
    ASSERT_TRUE(l.serialShows("CONNECT\n\nOK\n")) << l.serialLog().toStdString();

    l.atSend("UDP 数据");
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.netLog().endsWith("(UDP)]\nUDP 数据"); }, 3000))
        << l.netLog().toStdString();
    l.netSend("回答");
    ASSERT_TRUE(l.serialShows("+IPD,4:回答")) << l.serialLog().toStdString();
    EXPECT_EQ(l.session().receivedBytes(), quint64(encodeText("UDP 数据").size()));
    EXPECT_EQ(l.session().sentBytes(), 4u);
    EXPECT_TRUE(l.rw->dialogs.boxes.isEmpty());
}

TEST(NetworkLoop, ModuleAsServerViewAsTcpClient)
{
    WN_SKIP_WITHOUT_PTYS();
    Loop l;
    ASSERT_TRUE(l.start());
    const QString port = QString::number(freeTcpPort());
    l.command("AT+CIPMUX=1");
    ASSERT_TRUE(l.serialShows("AT+CIPMUX=1\n\nOK\n")) << l.serialLog().toStdString();
    l.set(ui::Text7, port);
    l.click(ui::Command15);  // AT+CIPSERVER=1,<port>
    ASSERT_TRUE(l.serialShows("AT+CIPSERVER=1," + port + "\n\nOK\n")) << l.serialLog().toStdString();

    l.w<QComboBox>(ui::Combo12)->setCurrentIndex(1);  // TCP Client
    l.set(ui::NetRemoteIp, "127.0.0.1");
    l.set(ui::NetRemotePort, port);
    l.click(ui::Command10);
    ASSERT_TRUE(l.serialShows("0,CONNECT\n")) << l.serialLog().toStdString();
    ASSERT_TRUE(l.netShows("127.0.0.1:" + port + " 已连接")) << l.netLog().toStdString();

    l.netSend("hi 模块");
    ASSERT_TRUE(l.serialShows("+IPD,0,7:hi 模块")) << l.serialLog().toStdString();

    // Multi-link send on link 0.
    l.w<QCheckBox>(ui::Check2)->setChecked(true);
    l.w<QComboBox>(ui::Combo10)->setEditText("0");
    l.atSend("回复");
    // What the view sent is a marked line of its own, then what came back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.netLog().endsWith("已连接]\n→ hi 模块\n回复"); }, 3000))
        << l.netLog().toStdString();
    EXPECT_TRUE(l.serialLog().contains("AT+CIPSEND=0,4\n"));
    EXPECT_EQ(l.session().sentBytes(), 7u);
    EXPECT_EQ(l.session().receivedBytes(), 4u);

    // The view disconnects: the module reports the link closed.
    l.click(ui::Command10);
    ASSERT_TRUE(l.serialShows("0,CLOSED\n")) << l.serialLog().toStdString();
    // Connect again and let the module close it: the view sees it and is free again.
    l.click(ui::Command10);
    ASSERT_TRUE(l.serialShows("0,CONNECT\n", 2)) << l.serialLog().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.session().peers().size() == 1; }, 3000));
    l.w<QCheckBox>(ui::Check1)->setChecked(true);
    l.w<QComboBox>(ui::Combo9)->setEditText("0");
    l.click(ui::Command79);  // AT+CIPCLOSE=0
    ASSERT_TRUE(QTest::qWaitFor([&] { return !l.session().active(); }, 3000)) << l.netLog().toStdString();
    EXPECT_EQ(l.w<QAbstractButton>(ui::Command10)->text(), "连 接");
    EXPECT_TRUE(l.rw->dialogs.boxes.isEmpty());
}

// A server full with 256 clients turns the next ones away and says so, once each.
TEST(NetworkLink, ClientsPastTheLimitAreTurnedAwayAndSaid)
{
    QtNetLink link;
    QSignalSpy connected(&link, &INetLink::peerConnected);
    QSignalSpy failed(&link, &INetLink::failed);
    const quint16 port = freeTcpPort();
    QString error;
    ASSERT_TRUE(link.listen(QHostAddress::LocalHost, port, &error)) << error.toStdString();
    // In small batches: the system's queue of connections not yet taken is short, and clients
    // past it would only retry seconds later.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    const int total = QtNetLink::kMaxClients + 2;
    while (int(clients.size()) < total) {
        for (int i = 0; i < 16 && int(clients.size()) < total; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return connected.size() + failed.size() == qsizetype(clients.size()); }, 5000))
            << connected.size() << " " << failed.size();
    }
    QTest::qWait(100);
    EXPECT_EQ(connected.size(), QtNetLink::kMaxClients);
    ASSERT_EQ(failed.size(), 2);
    for (const QList<QVariant>& f : failed) {
        EXPECT_TRUE(f.at(0).toString().startsWith(QStringLiteral("已拒绝 127.0.0.1:")))
            << f.at(0).toString().toStdString();
        EXPECT_TRUE(f.at(0).toString().endsWith(QStringLiteral(" : 连接数已满 256")))
            << f.at(0).toString().toStdString();
    }
}

// A refused connection reads Chinese in the network log, the system's words beside.
TEST(NetworkLink, ARefusedConnectionIsSaidInChinese)
{
    QtNetLink link;
    QSignalSpy failed(&link, &INetLink::failed);
    const quint16 port = freeTcpPort();  // nobody listens there now
    QString error;
    ASSERT_TRUE(link.connectTo(QStringLiteral("127.0.0.1"), port, &error));
    // Said from the event loop, never inside connectTo (Windows refuses it there): the caller
    // has taken in that the attempt started before it hears how it ended.
    EXPECT_EQ(failed.size(), 0);
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_TRUE(failed.at(0).at(0).toString().startsWith(QStringLiteral("连接被拒绝")))
        << failed.at(0).at(0).toString().toStdString();
}
