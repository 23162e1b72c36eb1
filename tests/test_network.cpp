// The network functions: the session logic on a fake link (checks, peers, target, counters,
// GBK), the remembered option, and the window turning them on and off.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>

#include "form/names.h"
#include "net_fakes.h"
#include "network/net_session.h"
#include "network/network_option.h"
#include "views/network_view.h"
#include "views/session_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

struct SessionFixture {
    FakeNetLink link;
    RecordingDialogs dialogs;
    StringLog log;
    NetSession session{link, dialogs, log, [] {
                           return QList<QHostAddress>{QHostAddress("127.0.0.1"), QHostAddress("::1")};
                       }};
};

}  // namespace

TEST(NetSession, BadInputGivesABoxAndOpensNothing)
{
    struct Case {
        NetMode mode;
        const char *localIp, *localPort, *remoteIp, *remotePort;
        const char* boxContains;
    };
    const std::vector<Case> cases = {
        {NetMode::TcpServer, "127.0.0.1", "", "", "", "本地端口号“”无效"},
        {NetMode::TcpServer, "127.0.0.1", "abc", "", "", "本地端口号“abc”无效"},
        {NetMode::TcpServer, "127.0.0.1", "70000", "", "", "1 到 65535"},
        {NetMode::TcpServer, "127.0.0.1", "0", "", "", "本地端口号“0”无效"},
        {NetMode::TcpServer, "127.0.0.1", "-5", "", "", "无效"},
        {NetMode::TcpServer, "", "5000", "", "", "本地IP地址“”不是有效的"},
        {NetMode::TcpServer, "abc", "5000", "", "", "不是有效的 IPv4 地址"},
        {NetMode::TcpServer, "300.1.1.1", "5000", "", "", "不是有效的 IPv4 地址"},
        // An address of another computer: the box lists this computer's addresses.
        {NetMode::TcpServer, "198.51.100.7", "5000", "", "", "198.51.100.7 不是本机的地址"},
        {NetMode::Udp, "198.51.100.7", "5000", "", "", "127.0.0.1\n0.0.0.0"},
        {NetMode::Udp, "127.0.0.1", "5000", "127.0.0.1", "70000", "远程端口号“70000”无效"},
        {NetMode::Udp, "127.0.0.1", "5000", "1.2.3", "5000", "远程IP地址“1.2.3”"},
        {NetMode::TcpClient, "", "", "", "5000", "远程IP地址“”"},
        {NetMode::TcpClient, "", "", "127.0.0.1", "x", "远程端口号“x”无效"},
    };
    for (const Case& c : cases) {
        SessionFixture f;
        EXPECT_FALSE(f.session.start({c.mode, c.localIp, c.localPort, c.remoteIp, c.remotePort}));
        EXPECT_TRUE(f.link.calls.isEmpty()) << c.localIp << " " << c.localPort;
        ASSERT_EQ(f.dialogs.boxes.size(), 1) << c.localIp << " " << c.localPort;
        EXPECT_TRUE(f.dialogs.boxes[0].text.contains(QString::fromUtf8(c.boxContains)))
            << f.dialogs.boxes[0].text.toStdString();
        EXPECT_FALSE(f.session.active());
    }

    // A port that is taken: the box gives the reason, nothing stays open.
    SessionFixture f;
    f.link.refuse = QStringLiteral("The bound address is already in use");
    EXPECT_FALSE(f.session.start({NetMode::TcpServer, "0.0.0.0", "5000", "", ""}));
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_EQ(f.dialogs.boxes[0].text, "无法在 0.0.0.0:5000 监听：The bound address is already in use");
    EXPECT_FALSE(f.session.active());
}

TEST(NetSession, PeersTargetCountersAndGbk)
{
    SessionFixture f;
    ASSERT_TRUE(f.session.start({NetMode::TcpServer, " 127.0.0.1", "5000 ", "", ""}));
    EXPECT_EQ(f.link.calls, QStringList{"listen 127.0.0.1:5000"});
    EXPECT_TRUE(f.session.active());

    // A send with nobody there is a line, and nothing goes.
    f.log.clear();
    EXPECT_FALSE(f.session.send("x", false));
    EXPECT_EQ(f.log.text, "[没有连接，未发送]\n");

    emit f.link.peerConnected("127.0.0.1:40001");
    // One peer: its text as it came, a GBK character split between arrivals shown whole.
    const QByteArray ni = QByteArray::fromHex("c4e3");  // 你
    emit f.link.received("127.0.0.1:40001", "ab" + ni.left(1));
    emit f.link.received("127.0.0.1:40001", ni.mid(1) + "\r");
    emit f.link.received("127.0.0.1:40001", "\ncd");
    EXPECT_TRUE(f.log.text.endsWith("[127.0.0.1:40001 已连接]\nab你\rcd")) << f.log.text.toStdString();
    // Several peers: each run of text is prefixed with who sent it.
    emit f.link.peerConnected("127.0.0.1:40002");
    f.log.clear();
    emit f.link.received("127.0.0.1:40002", "xy\r\n");
    emit f.link.received("127.0.0.1:40001", "z");
    EXPECT_EQ(f.log.text, "[127.0.0.1:40002] xy\r\n[127.0.0.1:40001] z");
    EXPECT_EQ(f.session.receivedBytes(), 3u + 2u + 3u + 4u + 1u);

    // To all, then to one; GBK with CR LF, line breaks of the box as CR LF.
    EXPECT_TRUE(f.session.send("你\n好", true));
    const QString gbk = "c4e30d0abac30d0a";
    EXPECT_EQ(f.link.sent, (QStringList{"127.0.0.1:40001=" + gbk, "127.0.0.1:40002=" + gbk}));
    f.session.setTarget("127.0.0.1:40002");
    f.link.sent.clear();
    EXPECT_TRUE(f.session.send("A", false));
    EXPECT_EQ(f.link.sent, QStringList{"127.0.0.1:40002=41"});
    EXPECT_EQ(f.session.sentBytes(), 8u * 2 + 1);

    // The chosen peer leaves: nothing goes, and the line says why.
    emit f.link.peerDisconnected("127.0.0.1:40002");
    EXPECT_EQ(f.session.peers(), QStringList{"127.0.0.1:40001"});
    f.link.sent.clear();
    EXPECT_FALSE(f.session.send("A", false));
    EXPECT_TRUE(f.link.sent.isEmpty());
    EXPECT_TRUE(f.log.text.endsWith("[目标已断开，未发送]\n")) << f.log.text.toStdString();

    f.session.resetCounters();
    EXPECT_EQ(f.session.sentBytes(), 0u);
    EXPECT_EQ(f.session.receivedBytes(), 0u);
    f.session.stop();
    EXPECT_FALSE(f.session.active());
    EXPECT_TRUE(f.session.peers().isEmpty());
}

TEST(NetSession, ClientEndsWhenItsConnectionEndsOrFails)
{
    SessionFixture f;
    QList<bool> states;
    QObject::connect(&f.session, &NetSession::activeChanged, [&](bool on) { states << on; });
    ASSERT_TRUE(f.session.start({NetMode::TcpClient, "192.168.1.100", "5000", "127.0.0.1", "6000"}));
    EXPECT_EQ(f.link.calls, QStringList{"connect 127.0.0.1:6000"});  // the local fields play no part
    emit f.link.failed("Connection refused");
    EXPECT_TRUE(f.log.text.endsWith("[连接失败：Connection refused]\n"));
    ASSERT_TRUE(f.session.start({NetMode::TcpClient, "", "", "127.0.0.1", "6000"}));
    emit f.link.peerConnected("127.0.0.1:6000");
    emit f.link.peerDisconnected("127.0.0.1:6000");
    EXPECT_TRUE(f.log.text.endsWith("[127.0.0.1:6000 已断开]\n"));
    EXPECT_EQ(states, (QList<bool>{true, false, true, false}));
}

TEST(NetworkOption, RememberedInTheApplicationSettings)
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QString org = QCoreApplication::organizationName(), app = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName("wn7330-test");
    QCoreApplication::setApplicationName("wn7330-console-test");
    {
        SettingsNetworkOption option;
        EXPECT_FALSE(option.networkEnabled());
        option.setNetworkEnabled(true);
    }
    EXPECT_TRUE(SettingsNetworkOption().networkEnabled());
    EXPECT_TRUE(QSettings().value("network/enabled").toBool());
    SettingsNetworkOption().setNetworkEnabled(false);
    EXPECT_FALSE(SettingsNetworkOption().networkEnabled());
    QCoreApplication::setOrganizationName(org);
    QCoreApplication::setApplicationName(app);
}

// The view takes its link from the window's services: on a fake link it runs without sockets.
TEST(NetworkWindow, TheViewRunsOnTheLinkTheServicesMake)
{
    WindowFixture f;
    MemoryNetworkOption option;
    Services s = f.services();
    s.networkOption = &option;
    FakeNetLink* link = nullptr;
    s.netLinks = [&link](QObject* parent) {
        link = new FakeNetLink;
        link->setParent(parent);
        return link;
    };
    f.window = std::make_unique<MainWindow>(s);
    f.window->startUp();
    f.window->networkView()->setEnabled(true);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(f.window->findChildren<INetLink*>(), QList<INetLink*>{link});

    // The protocol box is editable: a text that names no protocol is refused, a name in other
    // letter case is taken; "localhost" is this computer.
    f.w<QLineEdit>(ui::Text16)->setText("localhost");
    f.w<QLineEdit>(ui::Text17)->setText("5000");
    auto* protocol = f.w<QComboBox>(ui::Combo12);
    protocol->setEditText("abc");
    f.click(ui::Command10);
    EXPECT_TRUE(link->calls.isEmpty());
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_EQ(f.dialogs.boxes[0].text, "协议类型“abc”无效：请选择 UDP、TCP Client 或 TCP Server。");
    f.dialogs.boxes.clear();
    protocol->setEditText(" tcp server ");
    f.click(ui::Command10);
    EXPECT_EQ(link->calls, QStringList{"listen 127.0.0.1:5000"});
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command10)->text(), "断 开");
    emit link->peerConnected(peerName(QHostAddress::LocalHost, 6000));
    EXPECT_EQ(f.w<QListWidget>(ui::NetPeers)->count(), 2);

    // The chosen peer goes away: it stays chosen, marked gone, and a send goes to nobody.
    auto* peers = f.w<QListWidget>(ui::NetPeers);
    emit link->peerConnected(peerName(QHostAddress::LocalHost, 6001));
    peers->setCurrentRow(2);
    emit link->peerDisconnected(peerName(QHostAddress::LocalHost, 6001));
    ASSERT_EQ(peers->count(), 3);
    EXPECT_EQ(peers->currentItem()->text(), "127.0.0.1:6001（已断开）");
    link->sent.clear();
    f.click(ui::NetSend);
    EXPECT_TRUE(link->sent.isEmpty());
    EXPECT_TRUE(f.window->networkView()->receiveLog()->text().endsWith("[目标已断开，未发送]\n"));
    // Choosing 全部 again sends to everyone there.
    peers->setCurrentRow(0);
    f.click(ui::NetSend);
    EXPECT_EQ(link->sent.size(), 1);
    const int closes = link->closes;
    f.click(ui::Command10);
    EXPECT_EQ(link->closes, closes + 1);
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command10)->text(), "连 接");
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
}

TEST(NetworkWindow, OffUntilTurnedOnThenTheViewReplacesTheNotice)
{
    WindowFixture f;
    MemoryNetworkOption option;
    Services s = f.services();
    s.networkOption = &option;
    f.window = std::make_unique<MainWindow>(s);
    f.window->startUp();
    MainWindow& w = *f.window;

    // Off: the placeholders, nothing of the network built.
    EXPECT_EQ(w.findChildren<INetLink*>().size(), 0);
    EXPECT_EQ(f.w(ui::NetView), nullptr);
    EXPECT_FALSE(f.w(ui::Command10)->isEnabled());
    QAction* enable = w.networkView()->enableAction();
    EXPECT_EQ(enable->text(), "启用网络功能");
    EXPECT_FALSE(enable->isChecked());
    for (auto name : form::Names{ui::Frame15, ui::SSTab2_1, ui::Label36})
        EXPECT_EQ(f.w(name)->contextMenuPolicy(), Qt::CustomContextMenu) << name;
    // The notice and the frame tell how to turn the functions on.
    for (auto name : form::Names{ui::Frame15, ui::Label36}) {
        EXPECT_TRUE(f.w(name)->toolTip().contains("启用网络功能")) << name;
        EXPECT_TRUE(f.w(name)->toolTip().contains("--network")) << name;
    }

    // On: Frame15 usable with its design values, the view instead of the notice, remembered.
    enable->trigger();
    EXPECT_TRUE(option.networkEnabled());
    for (auto name : form::Names{ui::Combo12, ui::Text16, ui::Text17, ui::Command10})
        EXPECT_TRUE(f.w(name)->isEnabled()) << name;
    EXPECT_EQ(f.w<QComboBox>(ui::Combo12)->currentText(), "TCP Server");
    EXPECT_EQ(f.w<QLineEdit>(ui::Text16)->text(), "192.168.1.100");
    f.w<QTabWidget>(ui::SSTab2)->setCurrentIndex(1);
    EXPECT_TRUE(f.w(ui::NetView)->isVisible());
    EXPECT_EQ(f.w(ui::NetView)->geometry(), f.w(ui::SSTab2_1)->rect());  // the whole page
    EXPECT_FALSE(f.w(ui::Label36)->isVisible());
    EXPECT_TRUE(f.w(ui::Frame15)->toolTip().isEmpty());
    EXPECT_EQ(f.w<QListWidget>(ui::NetPeers)->item(0)->text(), "全部");
    EXPECT_EQ(f.w<QPlainTextEdit>(ui::NetReceiveLog)->styleSheet(), f.w<QPlainTextEdit>(ui::Text25)->styleSheet());
    EXPECT_TRUE(w.networkView()->receiveLog()->batched());

    // The design address is not this computer's: a box, nothing listens.
    f.w<QLineEdit>(ui::Text16)->setText("198.51.100.7");
    f.click(ui::Command10);
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(f.dialogs.boxes[0].text.contains("0.0.0.0")) << f.dialogs.boxes[0].text.toStdString();
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command10)->text(), "连 接");

    // Listening: the caption changes and the settings stay as opened; a port in use is a box.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    f.w<QLineEdit>(ui::Text16)->setText("127.0.0.1");
    f.w<QLineEdit>(ui::Text17)->setText(QString::number(taken.serverPort()));
    f.click(ui::Command10);
    ASSERT_EQ(f.dialogs.boxes.size(), 2);
    EXPECT_TRUE(f.dialogs.boxes[1].text.startsWith("无法在 127.0.0.1:")) << f.dialogs.boxes[1].text.toStdString();
    const quint16 port = taken.serverPort();
    taken.close();
    f.click(ui::Command10);
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command10)->text(), "断 开");
    EXPECT_FALSE(f.w(ui::Text17)->isEnabled());

    // 100 clients at once, some vanishing: every one listed, no crash, and all gone after.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    auto* peers = f.w<QListWidget>(ui::NetPeers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peers->count() == 101; }, 5000)) << peers->count();
    for (int i = 0; i < 10; ++i)
        clients[i]->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peers->count() == 91; }, 5000)) << peers->count();
    EXPECT_TRUE(w.networkView()->receiveLog()->text().contains("已断开"));

    // Off again: everything closes, the placeholders come back as designed.
    enable->trigger();
    EXPECT_FALSE(option.networkEnabled());
    EXPECT_FALSE(f.w(ui::Command10)->isEnabled());
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command10)->text(), "连 接");
    EXPECT_EQ(f.w<QLineEdit>(ui::Text16)->text(), "192.168.1.100");
    EXPECT_EQ(f.w<QLineEdit>(ui::Text17)->text(), "5000");
    EXPECT_TRUE(f.w(ui::Label36)->isVisible());
    EXPECT_FALSE(f.w(ui::NetView)->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients[50]->state() == QAbstractSocket::UnconnectedState; }, 3000));
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(300));
}

// A client link that ends by itself is said in the status bar; the user's own disconnect is not.
TEST(NetworkWindow, ALostLinkShowsInTheStatusBar)
{
    WindowFixture f;
    MemoryNetworkOption option;
    Services s = f.services();
    s.networkOption = &option;
    FakeNetLink* link = nullptr;
    s.netLinks = [&link](QObject* parent) {
        link = new FakeNetLink;
        link->setParent(parent);
        return link;
    };
    f.window = std::make_unique<MainWindow>(s);
    f.window->startUp();
    f.window->networkView()->setEnabled(true);
    auto* panel = f.w<QLabel>(ui::StatusBar1_2);
    const QString design = panel->text();
    f.w<QComboBox>(ui::Combo12)->setCurrentIndex(1);  // TCP Client
    f.w<QLineEdit>(ui::NetRemoteIp)->setText("127.0.0.1");
    f.w<QLineEdit>(ui::NetRemotePort)->setText("5000");
    f.click(ui::Command10);
    ASSERT_TRUE(f.window->networkView()->session()->active());
    emit link->failed("连接被拒绝");
    EXPECT_FALSE(f.window->networkView()->session()->active());
    EXPECT_TRUE(panel->text().contains("网络连接已断开")) << panel->text().toStdString();
    // Connecting again brings the panel back; the user's own disconnect leaves it so.
    f.click(ui::Command10);
    EXPECT_EQ(panel->text(), design);
    emit link->peerConnected("127.0.0.1:5000");
    f.click(ui::Command10);
    EXPECT_EQ(panel->text(), design);
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
}

// The network page's fields come back as left while the functions are on; off, the frame shows
// the design values, and what was remembered waits for the next time.
TEST(NetworkWindow, ThePagesFieldsAreRememberedWhileOn)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.conf"), QSettings::IniFormat);
    MemoryNetworkOption option;
    auto open = [&](WindowFixture& f) {
        f.settings = &settings;
        Services s = f.services();
        s.networkOption = &option;
        f.window = std::make_unique<MainWindow>(s);
        f.window->startUp();
    };
    {
        WindowFixture f;
        open(f);
        f.window->networkView()->setEnabled(true);
        f.w<QComboBox>(ui::Combo12)->setCurrentIndex(1);
        f.w<QLineEdit>(ui::Text16)->setText("127.0.0.1");
        f.w<QLineEdit>(ui::Text17)->setText("6001");
        f.w<QLineEdit>(ui::NetRemotePort)->setText("7000");
        f.w<QCheckBox>(ui::NetCrLf)->setChecked(true);
        f.w<QPlainTextEdit>(ui::NetSendBox)->setPlainText("你好");
        f.window->session()->save();
    }
    {
        WindowFixture f;
        open(f);  // the option is still on
        EXPECT_EQ(f.w<QComboBox>(ui::Combo12)->currentText(), "TCP Client");
        EXPECT_EQ(f.w<QLineEdit>(ui::Text16)->text(), "127.0.0.1");
        EXPECT_EQ(f.w<QLineEdit>(ui::Text17)->text(), "6001");
        EXPECT_EQ(f.w<QLineEdit>(ui::NetRemotePort)->text(), "7000");
        EXPECT_TRUE(f.w<QCheckBox>(ui::NetCrLf)->isChecked());
        EXPECT_EQ(f.w<QPlainTextEdit>(ui::NetSendBox)->toPlainText(), "你好");
        // Off: the design values, the remembered ones untouched.
        f.window->networkView()->setEnabled(false);
        EXPECT_EQ(f.w<QComboBox>(ui::Combo12)->currentText(), "TCP Server");
        EXPECT_EQ(f.w<QLineEdit>(ui::Text16)->text(), "192.168.1.100");
        f.window->session()->save();
        EXPECT_EQ(settings.value("netpage/localIp").toString(), "127.0.0.1");
    }
}
