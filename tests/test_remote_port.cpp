// Remote serial ports: the RFC 2217 client's bytes as tables (no I/O), the port names, and the
// port on a real socket against a port server the test scripts: settings confirmed or refused,
// data and 0xFF both ways, data-only counting, the control and modem lines, and each fault
// (refused, no such host, a silent server, a server that closes, a network that drops).
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "remote/any_port.h"
#include "remote/remote_name.h"
#include "remote/remote_port.h"
#include "remote/remote_ports.h"
#include "remote_fakes.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;
using namespace wn::rfc2217;

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// Waits (the event loop running) until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    return QTest::qWaitFor(done, ms);
}

}  // namespace

TEST(Rfc2217, RequestsAndEscapingAreTheBytesOfTheProtocol)
{
    const struct {
        const char* what;
        QByteArray got, want;
    } cases[] = {
        {"baud 115200", requestBaud(115200), hex("fffa2c010001c200fff0")},
        {"baud query", requestBaud(0), hex("fffa2c0100000000fff0")},
        {"baud with 0xFF doubled", requestBaud(0x1FF),
         hex("fffa2c01000001ffffff"
             "f0")},
        {"8 data bits", requestByte(kSetDataSize, 8), hex("fffa2c0208fff0")},
        {"even parity", requestByte(kSetParity, kParityEven), hex("fffa2c0303fff0")},
        {"1.5 stop bits", requestByte(kSetStopSize, kStopOneAndHalf), hex("fffa2c0403fff0")},
        {"DTR on", requestByte(kSetControl, kDtrOn), hex("fffa2c0508fff0")},
        {"RTS off", requestByte(kSetControl, kRtsOff), hex("fffa2c050cfff0")},
        {"break on", requestByte(kSetControl, kBreakOn), hex("fffa2c0505fff0")},
        {"hardware flow", requestByte(kSetControl, kFlowHardware), hex("fffa2c0503fff0")},
        {"purge both", requestByte(kPurgeData, kPurgeBoth), hex("fffa2c0c03fff0")},
        {"data without 0xFF", escapeData("AT\r\n"), QByteArray("AT\r\n")},
        {"data with 0xFF", escapeData(hex("41ff42ffff")), hex("41ffff42ffffffff")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got.toHex(), c.want.toHex()) << c.what;
    Client client;
    // WILL COM-PORT, WILL BINARY, WILL SGA, DO BINARY, DO SGA.
    EXPECT_EQ(client.start().toHex(), hex("fffb2cfffb00fffb03fffd00fffd03").toHex());
}

TEST(Rfc2217, ReadingSplitsDataAnswersAndNegotiationWhereverTheReadsCut)
{
    struct Case {
        const char* what;
        QList<QByteArray> feeds;  // the same bytes, cut as the reads came
        QByteArray data, reply;
        QList<Answer> answers;
        std::optional<quint8> modem;
        bool agreed = false, refused = false;
    };
    const QList<Case> cases = {
        {"plain data", {"OK\r\n"}, "OK\r\n"},
        {"0xFF doubled", {hex("41ffff42")}, hex("41ff42")},
        {"0xFF doubled, cut between", {hex("41ff"), hex("ff42")}, hex("41ff42")},
        {"NOP and GA dropped", {hex("41fff142fff943")}, "ABC"},
        {"DO COM-PORT agrees, nothing owed", {hex("fffd2c")}, "", "", {}, {}, true},
        {"DO ECHO refused", {hex("fffd01")}, "", hex("fffc01")},
        {"WILL ECHO taken once", {hex("fffb01fffb01")}, "", hex("fffd01")},
        {"WILL BINARY already asked", {hex("fffb00")}, "", ""},
        {"WILL TERMINAL-TYPE refused", {hex("fffb18")}, "", hex("fffe18")},
        {"DONT COM-PORT", {hex("fffe2c")}, "", hex("fffc2c"), {}, {}, false, true},
        {"baud answer", {hex("fffa2c650001c200fff0")}, "", "", {{kSetBaudRate, hex("0001c200")}}},
        {"answer cut in three",
         {hex("fffa2c"), hex("650001"), hex("c200fff0")},
         "",
         "",
         {{kSetBaudRate, hex("0001c200")}}},
        {"answer holding 0xFF",
         {hex("fffa2c6500000"
              "1ffff"
              "fff0")},
         "",
         "",
         {{kSetBaudRate, hex("000001ff")}}},
        {"control answer among data", {hex("4f fffa2c6908fff0 4b")}, "OK", "", {{kSetControl, hex("08")}}},
        {"modem state", {hex("fffa2c6bb0fff0")}, "", "", {}, quint8(0xB0)},
        {"line state ignored", {hex("fffa2c6a60fff0")}, "", ""},
        {"IAC IAC at the very end", {hex("41ff"), hex("ff")}, hex("41ff")},
    };
    for (const Case& c : cases) {
        Client client;
        client.start();
        Received all;
        for (const QByteArray& f : c.feeds) {
            const Received r = client.feed(f);
            all.data += r.data;
            all.reply += r.reply;
            all.answers += r.answers;
            if (r.modemState)
                all.modemState = r.modemState;
        }
        EXPECT_EQ(all.data.toHex(), c.data.toHex()) << c.what;
        EXPECT_EQ(all.reply.toHex(), c.reply.toHex()) << c.what;
        EXPECT_EQ(all.answers, c.answers) << c.what;
        EXPECT_EQ(all.modemState, c.modem) << c.what;
        EXPECT_EQ(client.comPortAgreed(), c.agreed) << c.what;
        EXPECT_EQ(client.comPortRefused(), c.refused) << c.what;
    }
}

TEST(RemotePortName, NamesHostsAndPortsAsTheNetworkPageDoes)
{
    using K = RemoteAddress::Kind;
    const struct {
        const char* text;
        std::optional<RemoteAddress> want;
    } cases[] = {
        {"rfc2217://lab-host:2000", RemoteAddress{K::Rfc2217, "lab-host", 2000}},
        {"RFC2217://10.0.0.7:7331", RemoteAddress{K::Rfc2217, "10.0.0.7", 7331}},
        {"socket://rack3.example.com:4001/", RemoteAddress{K::Socket, "rack3.example.com", 4001}},
        {"rfc2217://[::1]:7331", RemoteAddress{K::Rfc2217, "::1", 7331}},
        {" socket://[fe80::1]:1 ", RemoteAddress{K::Socket, "fe80::1", 1}},
        {"rfc2217://::1:7331", std::nullopt},  // IPv6 without brackets
        {"rfc2217://host", std::nullopt},
        {"rfc2217://host:0", std::nullopt},
        {"rfc2217://host:65536", std::nullopt},
        {"rfc2217://:2000", std::nullopt},
        {"rfc2217://ho st:2000", std::nullopt},
        {"rfc2217://host:2000?logging=debug", std::nullopt},
        {"rfc2217://[nonsense]:2000", std::nullopt},
        {"telnet://host:23", std::nullopt},
    };
    for (const auto& c : cases) {
        QString why;
        const auto got = parseRemotePortName(QString::fromUtf8(c.text), &why);
        EXPECT_EQ(got, c.want) << c.text;
        EXPECT_EQ(why.isEmpty(), c.want.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(parseRemotePortName(remotePortName(*got)), got) << c.text;
        }
    }
    EXPECT_EQ(remotePortName({K::Rfc2217, "::1", 7331}), QStringLiteral("rfc2217://[::1]:7331"));
    EXPECT_TRUE(isRemotePortName(QStringLiteral("socket://x:1")));
    EXPECT_FALSE(isRemotePortName(QStringLiteral("/dev/ttyUSB0")));
}

namespace {

struct Opened {
    FakePortServer server;
    RemoteSerialPort port;
    explicit Opened(FakePortServer::Mode mode = FakePortServer::Mode::Rfc2217) : server(mode)
    {
        port.setTimeouts(5000, 3000, 0);
    }
    bool open(const char* scheme = "rfc2217", LineSettings s = {}) { return port.open(server.name(scheme), s); }
};

}  // namespace

TEST(RemotePort, OpenAsksEverySettingAndTheServersAnswersAreChecked)
{
    Opened o;
    LineSettings s;
    s.baud = 74880;
    s.dataBits = 7;
    s.parity = LineSettings::Parity::Even;
    s.stop = LineSettings::Stop::Two;
    s.flow = LineSettings::Flow::XonXoff;
    s.linesAtOpen = ControlLines{false, true};
    ASSERT_TRUE(o.open("rfc2217", s)) << o.port.openFailureReason().toStdString();
    EXPECT_TRUE(o.server.telnet.contains(hex("fffb2c")));  // WILL COM-PORT
    // The lines first, as a local open sets them; then the format; then the purge.
    QList<std::pair<int, QByteArray>> asked;
    for (const auto& r : o.server.requests)
        asked.append({r.command, r.value});
    const QList<std::pair<int, QByteArray>> want = {
        {kSetControl, hex("09")},  {kSetControl, hex("0b")},        {kSetBaudRate, hex("00012480")},
        {kSetDataSize, hex("07")}, {kSetParity, hex("03")},         {kSetStopSize, hex("02")},
        {kSetControl, hex("02")},  {kSetModemStateMask, hex("ff")}, {kPurgeData, hex("03")},
    };
    EXPECT_EQ(asked, want);
    EXPECT_EQ(o.port.controlLines(), (ControlLines{false, true}));

    // Each setting the server answers otherwise fails the open, said as a local port says it.
    const struct {
        quint8 command;
        QByteArray answer;
        const char* said;
    } refusals[] = {
        {kSetBaudRate, hex("00002580"), "端口不接受波特率 115200。"},
        {kSetDataSize, hex("08"), "端口不接受数据位 7。"},
        {kSetParity, hex("01"), "端口不接受校验“偶”。"},
        {kSetStopSize, hex("01"), "端口不接受停止位 2。"},
    };
    for (const auto& r : refusals) {
        Opened refused;
        refused.server.answer = [&](const FakePortServer::Request& q) {
            return std::optional<QByteArray>(q.command == r.command ? r.answer : q.value);
        };
        LineSettings t;
        t.dataBits = 7;
        t.parity = LineSettings::Parity::Even;
        t.stop = LineSettings::Stop::Two;
        EXPECT_FALSE(refused.open("rfc2217", t)) << r.said;
        EXPECT_TRUE(refused.port.openFailureReason().startsWith(QString::fromUtf8(r.said)))
            << refused.port.openFailureReason().toStdString();
        EXPECT_FALSE(refused.port.isOpen());
    }
}

TEST(RemotePort, DataTravelsWithItsFFBytesAndOnlyDataIsCounted)
{
    for (const char* scheme : {"rfc2217", "socket"}) {
        SCOPED_TRACE(scheme);
        Opened o(QByteArray(scheme) == "socket" ? FakePortServer::Mode::Raw : FakePortServer::Mode::Rfc2217);
        ASSERT_TRUE(o.open(scheme)) << o.port.openFailureReason().toStdString();
        QSignalSpy written(&o.port, &ISerialPort::bytesWritten);
        const QByteArray out = hex("41ff0dff0a") + QByteArray(5000, '\xff');
        EXPECT_EQ(o.port.write(out), out.size());
        o.port.setDataTerminalReady(false);  // protocol bytes between the data: never counted
        EXPECT_EQ(o.port.write("AT\r\n"), 4);
        ASSERT_TRUE(waitFor([&] { return o.server.data.size() >= out.size() + 4; }));
        EXPECT_EQ(o.server.data, out + "AT\r\n");
        qint64 counted = 0;
        ASSERT_TRUE(waitFor([&] {
            counted = 0;
            for (const auto& args : written)
                counted += args.at(0).toLongLong();
            return counted >= out.size() + 4;
        }));
        EXPECT_EQ(counted, out.size() + 4);

        QSignalSpy ready(&o.port, &ISerialPort::readyRead);
        const QByteArray in = QByteArray("OK\xff\r\n", 5) + QByteArray(3000, '\xff');
        o.server.sendData(in);
        QByteArray got;
        ASSERT_TRUE(waitFor([&] {
            got += o.port.readAll();
            return got.size() >= in.size();
        }));
        EXPECT_EQ(got, in);
    }
}

TEST(RemotePort, ControlAndModemLinesGoThroughTheComPortOption)
{
    Opened o;
    ASSERT_TRUE(o.open());
    o.server.requests.clear();
    EXPECT_TRUE(o.port.setControlLines({false, true}));
    EXPECT_TRUE(o.port.setBreakEnabled(true));
    EXPECT_TRUE(o.port.setBreakEnabled(false));
    ASSERT_TRUE(waitFor([&] { return o.server.requests.size() == 4; }));
    const QList<quint8> values = {kDtrOff, kRtsOn, kBreakOn, kBreakOff};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o.server.requests[i].command, kSetControl);
        EXPECT_EQ(quint8(o.server.requests[i].value[0]), values[i]);
    }
    EXPECT_TRUE(waitFor([&] { return o.port.controlLines() == ControlLines{false, true}; }));
    // A server that keeps DTR where it was: the levels shown are the server's, and it is said.
    o.server.answer = [](const FakePortServer::Request& r) {
        return std::optional<QByteArray>(r.value == hex("08") ? hex("09") : r.value);
    };
    o.port.setDataTerminalReady(true);
    ASSERT_TRUE(waitFor([&] { return !o.port.refusals().isEmpty(); }));
    EXPECT_EQ(o.port.controlLines(), (ControlLines{false, true}));
    EXPECT_TRUE(o.port.refusals().contains(QStringLiteral("DTR")));

    EXPECT_FALSE(o.port.modemLines().known);
    o.server.sendRaw(hex("fffa2c6b30fff0"));  // CTS and DSR
    ASSERT_TRUE(waitFor([&] { return o.port.modemLines().known; }));
    EXPECT_EQ(o.port.modemLines(), (ModemLines{true, true, true, false, false}));
    o.server.sendRaw(hex("fffa2c6bc0fff0"));  // DCD and RI
    ASSERT_TRUE(waitFor([&] { return o.port.modemLines().dcd; }));
    EXPECT_EQ(o.port.modemLines(), (ModemLines{true, false, false, true, true}));

    // Raw TCP has no lines to set or read.
    Opened raw(FakePortServer::Mode::Raw);
    ASSERT_TRUE(raw.open("socket"));
    EXPECT_FALSE(raw.port.setDataTerminalReady(true));
    EXPECT_FALSE(raw.port.controlLines());
    EXPECT_FALSE(raw.port.modemLines().known);
}

TEST(RemotePort, EachFaultAtOpenIsOneReasonAndNothingWaitsLong)
{
    quint16 closedPort = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    FakePortServer silent(FakePortServer::Mode::Silent);
    FakePortServer closing(FakePortServer::Mode::CloseAtOnce);
    FakePortServer raw(FakePortServer::Mode::Raw);
    FakePortServer noControl;
    noControl.answer = [](const FakePortServer::Request& r) {
        return r.command == kSetBaudRate ? std::nullopt : std::optional<QByteArray>(r.value);
    };
    const struct {
        QString name;
        const char* said;
    } cases[] = {
        {QStringLiteral("rfc2217://127.0.0.1:%1").arg(closedPort), "连接被拒绝"},
        {QStringLiteral("rfc2217://no-such-host.invalid:2000"), "找不到主机“no-such-host.invalid”"},
        {silent.name(), "没有回应 RFC 2217 协商"},
        {raw.name(), "没有回应 RFC 2217 协商"},  // a raw port opened as RFC 2217
        {noControl.name(), "没有确认这些设置：波特率 115200"},
        {closing.name(), "关闭了连接"},
        {QStringLiteral("rfc2217://127.0.0.1"), "缺少端口"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        RemoteSerialPort port;
        port.setTimeouts(10000, 800, 0);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(port.open(c.name, {}));
        EXPECT_TRUE(port.openFailureReason().contains(QString::fromUtf8(c.said)))
            << port.openFailureReason().toStdString();
        EXPECT_FALSE(port.isOpen());
        EXPECT_LT(t.elapsed(), 9000);  // bounded by the negotiation's wait, not the connect's
    }
}

TEST(RemotePort, AServerThatClosesOrFallsSilentFailsTheOpenPortOnce)
{
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "closed" : "silent");
        Opened o;
        o.port.setTimeouts(5000, 3000, 150);
        ASSERT_TRUE(o.open());
        QSignalSpy failed(&o.port, &ISerialPort::failed);
        // Chatter keeps the watchdog quiet; then the server closes, or stops answering anything.
        for (int i = 0; i < 5; ++i) {
            o.server.sendData("tick\r\n");
            QTest::qWait(100);
        }
        EXPECT_EQ(failed.size(), 0);
        if (drop)
            o.server.dropClient();
        else
            o.server.goSilent();
        ASSERT_TRUE(waitFor([&] { return failed.size() > 0; }));
        QTest::qWait(400);
        EXPECT_EQ(failed.size(), 1);
        EXPECT_TRUE(o.port.failureReason().contains(drop ? QStringLiteral("关闭了连接") : QStringLiteral("网络中断")))
            << o.port.failureReason().toStdString();
        EXPECT_TRUE(o.port.isOpen());  // until its owner closes it, as a local port
        EXPECT_EQ(o.port.write("AT\r\n"), -1);
        o.port.close();
        EXPECT_FALSE(o.port.isOpen());
        EXPECT_TRUE(o.port.failureReason().size() > 0);
        if (!drop) {  // the silent one was asked once before it was given up
            EXPECT_TRUE(std::any_of(o.server.requests.begin(), o.server.requests.end(), [](const auto& r) {
                return r.command == kSetBaudRate && r.value == hex("00000000");
            }));
        }
    }
}

// A server that takes no connection at all (its queue of connections full: the system drops
// the connect's SYN, so the connect neither completes nor is refused) ends the open at the
// connect timeout, with the window's loop running meanwhile.
TEST(RemotePort, AServerThatAcceptsNothingEndsTheOpenAtTheConnectTimeout)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "fills a listening socket's queue the way Linux handles it";
#else
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const quint16 tcpPort = ntohs(a.sin_port);
    // Connections that are never accepted, until one no longer gets through.
    std::vector<std::unique_ptr<QTcpSocket>> queued;
    bool full = false;
    for (int i = 0; i < 8 && !full; ++i) {
        queued.push_back(std::make_unique<QTcpSocket>());
        queued.back()->connectToHost(QHostAddress::LocalHost, tcpPort);
        full = !queued.back()->waitForConnected(300);
    }
    ASSERT_TRUE(full) << "the system took every connection";

    for (const char* scheme : {"rfc2217", "socket"}) {
        SCOPED_TRACE(scheme);
        RemoteSerialPort port;
        port.setTimeouts(400, 5000, 0);
        int turns = 0;
        QTimer loopTurns;
        QObject::connect(&loopTurns, &QTimer::timeout, [&turns] { ++turns; });
        loopTurns.start(50);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(port.open(QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(tcpPort), {}));
        EXPECT_GE(t.elapsed(), 350);  // it waited for the connect, not less
        EXPECT_GT(turns, 0);  // and the loop ran meanwhile: nothing froze
        EXPECT_TRUE(port.openFailureReason().contains(QStringLiteral("超时（0.4 秒内没有连上）")))
            << port.openFailureReason().toStdString();
        EXPECT_FALSE(port.isOpen());
    }
    ::close(listener);
#endif
}

// A Linux port refuses 1.5 stop bits, but a remote name leaves them to its server: asked for,
// and the server's answer decides. What no UART does is refused for any name.
TEST(RemotePort, OneAndAHalfStopBitsAreTheServersToGrantOrRefuse)
{
    FakeSerialPort local;
    RemoteSerialPort remote;
    AnySerialPort any(local, remote);
    LineSettings oneAndHalf;
    oneAndHalf.stop = LineSettings::Stop::OneAndHalf;
    LineSettings fiveAndTwo;
    fiveAndTwo.dataBits = 5;
    fiveAndTwo.stop = LineSettings::Stop::Two;
    LineSettings nineBits;
    nineBits.dataBits = 9;
    const QString remoteName = QStringLiteral("rfc2217://lab:2000");
    EXPECT_EQ(any.settingsProblem(remoteName, oneAndHalf), QString());
    EXPECT_EQ(any.settingsProblem(QStringLiteral("/dev/ttyUSB0"), oneAndHalf), lineSettingsProblem(oneAndHalf));
#ifdef Q_OS_UNIX
    EXPECT_NE(any.settingsProblem(QStringLiteral("/dev/ttyUSB0"), oneAndHalf), QString());
#endif
    for (const LineSettings& never : {fiveAndTwo, nineBits}) {
        EXPECT_NE(any.settingsProblem(remoteName, never), QString());
        EXPECT_EQ(remote.settingsProblem(remoteName, never), lineSettingsProblem(never));
    }
    {
        Opened o;
        EXPECT_FALSE(o.open("rfc2217", nineBits));
        EXPECT_EQ(o.port.openFailureReason(), lineSettingsProblem(nineBits));
        EXPECT_EQ(o.server.connections, 0);  // refused before the server was asked
    }

    // Granted; refused with the value it kept; left unanswered (ser2net on a Linux device).
    const struct {
        const char* answer;
        const char* said;
    } servers[] = {{"03", nullptr}, {"01", "端口不接受停止位 1.5。"}, {nullptr, "没有确认这些设置：停止位 1.5。"}};
    for (const auto& c : servers) {
        SCOPED_TRACE(c.answer ? c.answer : "none");
        Opened o;
        o.port.setTimeouts(5000, 500, 0);
        o.server.answer = [&](const FakePortServer::Request& q) -> std::optional<QByteArray> {
            if (q.command != kSetStopSize)
                return q.value;
            return c.answer ? std::optional<QByteArray>(hex(c.answer)) : std::nullopt;
        };
        EXPECT_EQ(o.open("rfc2217", oneAndHalf), !c.said) << o.port.openFailureReason().toStdString();
        EXPECT_TRUE(std::any_of(o.server.requests.begin(), o.server.requests.end(),
                                [](const auto& r) { return r.command == kSetStopSize && r.value == hex("03"); }));
        if (c.said) {
            EXPECT_TRUE(o.port.openFailureReason().contains(QString::fromUtf8(c.said)))
                << o.port.openFailureReason().toStdString();
        }
    }
}

TEST(RemotePort, AnyPortOpensRemoteNamesRemotelyAndTheRestLocally)
{
    FakeSerialPort local;
    Opened o;
    AnySerialPort any(local, o.port);
    ASSERT_TRUE(any.open(o.server.name(), {}));
    EXPECT_TRUE(any.remoteActive());
    EXPECT_FALSE(local.isOpen());
    QSignalSpy ready(&any, &ISerialPort::readyRead);
    o.server.sendData("ready\r\n");
    ASSERT_TRUE(waitFor([&] { return ready.size() > 0; }));
    EXPECT_EQ(any.readAll(), QByteArray("ready\r\n"));
    ASSERT_TRUE(any.open(QStringLiteral("/dev/ttyUSB0"), {}));
    EXPECT_FALSE(any.remoteActive());
    EXPECT_FALSE(o.port.isOpen());  // the remote one was closed for the local one
    EXPECT_TRUE(local.isOpen());
}

// The window: "远程串口…" asks host, port and kind and opens the port; the port then stays in
// the port list, also at the next start; a failure while open says the server's reason.
TEST(RemotePortWindow, TheEntryOpensTheServersPortAndTheListKeepsIt)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
    FakePortServer server;
    FakeSerialPort local;
    RemoteSerialPort remote;
    remote.setTimeouts(5000, 3000, 0);
    AnySerialPort any(local, remote);
    WindowFixture f;
    f.settings = &settings;
    f.enumerator.list = {DeviceRecord{true, QStringLiteral("USB Serial (ttyUSB0)"), true, QStringLiteral("ttyUSB0")}};
    Services s = f.services();
    s.port = &any;
    f.window = std::make_unique<MainWindow>(s);
    f.window->startUp();

    auto* entry = f.window->findChild<QAction*>(QStringLiteral("RemotePort"));
    ASSERT_TRUE(entry);
    entry->trigger();
    auto* dialog = f.window->findChild<QDialog*>(QStringLiteral("RemotePortDialog"));
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("RemoteHost"))->setText(QStringLiteral("no host"));
    dialog->findChild<QSpinBox*>(QStringLiteral("RemoteTcpPort"))->setValue(server.port());
    // OK with a bad host keeps the dialog open with the reason.
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("RemoteProblem"))->text().isEmpty());
    dialog->findChild<QLineEdit*>(QStringLiteral("RemoteHost"))->setText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(remote.isOpen()) << remote.openFailureReason().toStdString();
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command1)->text(), PortControl::closeCaption());
    auto* combo1 = f.w<QComboBox>(ui::Combo1);
    const QString name = server.name();
    EXPECT_EQ(combo1->currentText(), RemotePortList::friendlyName(name));
    EXPECT_EQ(combo1->count(), 2);

    // The server goes away: one box with its reason; the caption follows.
    server.dropClient();
    ASSERT_TRUE(waitFor([&] { return !remote.isOpen(); }));
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(f.dialogs.boxes[0].detail.contains(QStringLiteral("关闭了连接")))
        << f.dialogs.boxes[0].detail.toStdString();
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command1)->text(), PortControl::openCaption());

    // The next start lists it again and chooses it again.
    f.window.reset();
    f.window = std::make_unique<MainWindow>(s);
    f.window->startUp();
    combo1 = f.w<QComboBox>(ui::Combo1);
    ASSERT_EQ(combo1->count(), 2);
    EXPECT_EQ(combo1->itemText(1), RemotePortList::friendlyName(name));
    EXPECT_EQ(f.w<QComboBox>(ui::Combo7)->itemText(1), name);
}

TEST(RemotePortWindow, ANameTypedIntoThePortBoxOpensAsTyped)
{
    FakePortServer server(FakePortServer::Mode::Raw);
    FakeSerialPort local;
    RemoteSerialPort remote;
    AnySerialPort any(local, remote);
    WindowFixture f;
    Services s = f.services();
    s.port = &any;
    f.window = std::make_unique<MainWindow>(s);
    f.window->startUp();
    auto* combo1 = f.w<QComboBox>(ui::Combo1);
    combo1->lineEdit()->clear();
    QTest::keyClicks(combo1->lineEdit(), server.name("socket"));
    f.click(ui::Command1);
    ASSERT_TRUE(remote.isOpen()) << remote.openFailureReason().toStdString();
    EXPECT_FALSE(local.isOpen());
    ASSERT_TRUE(waitFor([&] { return server.hasClient(); }));
    EXPECT_EQ(combo1->findText(RemotePortList::friendlyName(server.name("socket"))), 0);
}

// An open that fails: the status bar said it was connecting, and says that the attempt ended by
// the time the box shows (which waits for a click); the name is not listed, not kept for the
// next start. A name that opens (here with 1.5 stop bits, which its server grants) is listed and
// the status goes back to what it was.
TEST(RemotePortWindow, AFailedOpenSaysItEndedAndIsNotListed)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
    FakePortServer silent(FakePortServer::Mode::Silent);
    FakePortServer server;
    FakeSerialPort local;
    RemoteSerialPort remote;
    remote.setTimeouts(5000, 400, 0);
    AnySerialPort any(local, remote);
    WindowFixture f;
    f.settings = &settings;
    f.enumerator.list = {DeviceRecord{true, QStringLiteral("USB Serial (ttyUSB0)"), true, QStringLiteral("ttyUSB0")}};
    Services s = f.services();
    s.port = &any;
    f.window = std::make_unique<MainWindow>(s);
    f.window->startUp();
    auto* panel = f.w<QLabel>(ui::StatusBar1_2);
    auto* combo1 = f.w<QComboBox>(ui::Combo1);
    const QString before = panel->text();
    QStringList statusWhileBoxShown;
    f.dialogs.whileShown = [&](const Box&) { statusWhileBoxShown << panel->text(); };
    auto remembered = [&] {
        settings.sync();
        return settings.value(QStringLiteral("port/remote/size")).toInt();
    };

    // Through the entry: a server that never answers the negotiation.
    f.window->findChild<QAction*>(QStringLiteral("RemotePort"))->trigger();
    auto* dialog = f.window->findChild<QDialog*>(QStringLiteral("RemotePortDialog"));
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("RemoteHost"))->setText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QSpinBox*>(QStringLiteral("RemoteTcpPort"))->setValue(silent.port());
    QString whileConnecting;
    QTimer::singleShot(100, [&] { whileConnecting = panel->text(); });
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(remote.isOpen());
    EXPECT_EQ(whileConnecting, QStringLiteral("正在连接远程串口 %1…").arg(silent.name()));
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(f.dialogs.boxes[0].detail.contains(QStringLiteral("没有回应 RFC 2217 协商")));
    const QString ended = QStringLiteral("远程串口 %1 没有打开。").arg(silent.name());
    EXPECT_EQ(statusWhileBoxShown, QStringList{ended});
    EXPECT_EQ(panel->text(), ended);
    EXPECT_EQ(combo1->count(), 1);  // the computer's own port only
    EXPECT_EQ(combo1->currentText(), silent.name());  // in the box as typed, to try again
    EXPECT_EQ(remembered(), 0);

    // Typed, with 1.5 stop bits: the server grants them, the port opens and is listed.
    f.w<QComboBox>(ui::Combo6)->setCurrentText(QStringLiteral("1.5"));
    combo1->lineEdit()->clear();
    QTest::keyClicks(combo1->lineEdit(), server.name());
    f.click(ui::Command1);
    ASSERT_TRUE(remote.isOpen()) << remote.openFailureReason().toStdString();
    EXPECT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(std::any_of(server.requests.begin(), server.requests.end(),
                            [](const auto& r) { return r.command == kSetStopSize && r.value == hex("03"); }));
    EXPECT_EQ(panel->text(), before);
    EXPECT_EQ(combo1->count(), 2);
    EXPECT_EQ(combo1->currentText(), RemotePortList::friendlyName(server.name()));
    EXPECT_EQ(remembered(), 1);

    // The computer's own port still refuses 1.5 stop bits, with no word of a remote port.
    f.click(ui::Command1);
    combo1->setCurrentIndex(0);
    emit combo1->activated(0);
    f.click(ui::Command1);
    EXPECT_FALSE(local.isOpen());
    ASSERT_EQ(f.dialogs.boxes.size(), 2);
    EXPECT_TRUE(f.dialogs.boxes[1].detail.contains(QStringLiteral("1.5"))) << f.dialogs.boxes[1].detail.toStdString();
    EXPECT_EQ(statusWhileBoxShown.size(), 2);
    EXPECT_EQ(statusWhileBoxShown[1], before);
}
