// Remote ports end to end against the real port server: Debian's ser2net on 127.0.0.1, serving
// a pseudo-terminal whose other end is the simulated module (in this process), with the
// modem-line shim loaded into ser2net so the pty takes DTR/RTS; the shim's line state is handed
// to the simulated board's pins. The example scripts run headless over rfc2217:// and socket://,
// a baud change reaches the pty's termios, a reset pulse reboots the board (timed at the pty),
// a server that goes away fails the running step with its reason, and the port reconnects.
#include <gtest/gtest.h>

#ifdef WN_MODEM_SHIM
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "fakes.h"
#include "linectl/line_sequence.h"
#include "remote/remote_port.h"
#include "serial/port_control.h"
#include "serial/reconnect.h"
#include "sim/pty_server.h"

using namespace wn;

namespace {

QString ser2netBinary()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found;
}

quint16 freePort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

#define WN_REQUIRE_SER2NET()                                                                                           \
    do {                                                                                                               \
        if (ser2netBinary().isEmpty())                                                                                 \
            GTEST_SKIP() << "ser2net is not installed (tools/setup.sh --test installs it)";                            \
    } while (false)

// The simulated module on a pty, ser2net serving it on two loopback ports (RFC 2217 and raw),
// and the board's pins following the lines ser2net sets.
class Rig {
public:
    Rig()
    {
        QString why;
        if (!sim_.start(&why)) {
            ADD_FAILURE() << why.toStdString();
            return;
        }
        setState(0);
        rfcPort = freePort();
        rawPort = freePort();
        QFile config(dir_.filePath(QStringLiteral("ser2net.yaml")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        const QByteArray device = sim_.devicePath().toUtf8();
        config.write("connection: &rfc\n  accepter: telnet(rfc2217),tcp,127.0.0.1," + QByteArray::number(rfcPort)
                     + "\n  connector: serialdev," + device
                     + ",115200n81,local\n"
                       "connection: &raw\n  accepter: tcp,127.0.0.1,"
                     + QByteArray::number(rawPort) + "\n  connector: serialdev," + device + ",115200n81,local\n");
        config.close();
        // The board's EN and GPIO0 follow what ser2net set on the pty, as the shim keeps it.
        pins_.setInterval(2);
        QObject::connect(&pins_, &QTimer::timeout, [this] {
            QFile f(dir_.filePath(QStringLiteral("lines")));
            if (!f.open(QIODevice::ReadOnly))
                return;
            bool ok = false;
            const int bits = f.readAll().trimmed().toInt(&ok);
            if (!ok || bits == lastBits_)
                return;
            lastBits_ = bits;
            sim_.setControlLines(bits & TIOCM_DTR, bits & TIOCM_RTS);
        });
        pins_.start();
        ok_ = startServer();
    }
    ~Rig() { stopServer(); }
    bool ok() const { return ok_; }

    bool startServer()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(WN_MODEM_SHIM));
        env.insert(QStringLiteral("WN_MODEM_SHIM_STATE"), dir_.filePath(QStringLiteral("lines")));
        env.insert(QStringLiteral("WN_MODEM_SHIM_LOG"), dir_.filePath(QStringLiteral("log")));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(ser2netBinary(),
                      {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"),
                       dir_.filePath(QStringLiteral("ser2net.yaml"))});
        if (!server_.waitForStarted(10000))
            return false;
        // Listening once its ports cannot be taken; a connection would open the pty, and a client
        // right after it would be turned away while ser2net closes it again.
        return QTest::qWaitFor(
            [this] {
                for (const quint16 port : {rfcPort, rawPort}) {
                    QTcpServer probe;
                    if (probe.listen(QHostAddress::LocalHost, port))
                        return false;
                }
                return true;
            },
            20000);
    }
    void stopServer(bool kill = false)
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        if (kill)
            server_.kill();
        else
            server_.terminate();
        [[maybe_unused]] const bool stopped =
            QTest::qWaitFor([this] { return server_.state() == QProcess::NotRunning; }, 10000);
    }

    QString rfc() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfcPort); }
    QString raw() const { return QStringLiteral("socket://127.0.0.1:%1").arg(rawPort); }
    QString devicePath() const { return sim_.devicePath(); }
    void setState(int bits)
    {
        QFile f(dir_.filePath(QStringLiteral("lines")));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(bits) + "\n");
    }
    // Each change of DTR/RTS on the pty, with the shim's clock.
    struct Change {
        double at;
        int dtr, rts;
    };
    QList<Change> changes() const
    {
        QFile f(dir_.filePath(QStringLiteral("log")));
        QList<Change> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> p = line.split(' ');
            if (p.size() == 3)
                out.append({p[0].toDouble(), p[1].toInt(), p[2].toInt()});
        }
        return out;
    }
    // The rate on the pty now, as the kernel has it.
    speed_t ptySpeed() const
    {
        const int fd = ::open(sim_.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return 0;
        termios t{};
        const speed_t s = ::tcgetattr(fd, &t) == 0 ? ::cfgetospeed(&t) : 0;
        ::close(fd);
        return s;
    }
    QString tempPath(const QString& name) const { return dir_.filePath(name); }

    quint16 rfcPort = 0, rawPort = 0;

private:
    QTemporaryDir dir_;
    SimPtyServer sim_;
    QProcess server_;
    QTimer pins_;
    int lastBits_ = -1;
    bool ok_ = false;
};

struct ScriptRun {
    int exitCode = -1;
    QString out, err;
};

// The headless runner, waited for with the event loop running (the simulated module lives in
// this process).
ScriptRun runScript(const QStringList& args, const std::function<void(QProcess&)>& meanwhile = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(WN_SCRIPT_BINARY), args);
    ScriptRun r;
    if (!p.waitForStarted(10000))
        return r;
    if (meanwhile)
        meanwhile(p);
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 120000)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

TEST(RemoteEndToEnd, TheExampleScriptsPassHeadlessOverBothKindsOfName)
{
    WN_REQUIRE_SER2NET();
    Rig rig;
    ASSERT_TRUE(rig.ok());
    const QDir examples(QStringLiteral(WN_SOURCE_DIR "/docs/examples"));
    for (const QString& name : {rig.rfc(), rig.raw()}) {
        for (const char* script : {"module_check.at", "bring_up.at", "server_mode.at"}) {
            SCOPED_TRACE((name + QLatin1Char(' ') + QLatin1String(script)).toStdString());
            const QString report = rig.tempPath(QStringLiteral("r.xml"));
            QFile::remove(report);
            QStringList args{QStringLiteral("--script"), examples.filePath(QLatin1String(script)),
                             QStringLiteral("--port"),   name,
                             QStringLiteral("--junit"),  report};
            if (QLatin1String(script) == QLatin1String("server_mode.at"))
                args << QStringLiteral("--set") << QStringLiteral("PORT=%1").arg(freePort());
            const ScriptRun r = runScript(args);
            EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
            EXPECT_FALSE(r.out.contains(QStringLiteral("✗")));
            QFile junit(report);
            ASSERT_TRUE(junit.open(QIODevice::ReadOnly));
            EXPECT_TRUE(junit.readAll().contains("failures=\"0\""));
        }
    }
    // The line-control example needs the lines: over RFC 2217 its reset, download and rate
    // changes work as on a local adapter.
    const ScriptRun lines = runScript({QStringLiteral("--script"), examples.filePath(QStringLiteral("line_control.at")),
                                       QStringLiteral("--port"), rig.rfc()});
    EXPECT_EQ(lines.exitCode, 0) << lines.out.toStdString() << lines.err.toStdString();
}

TEST(RemoteEndToEnd, ABaudChangeReachesThePtyAndAResetPulseRebootsTheBoard)
{
    WN_REQUIRE_SER2NET();
    Rig rig;
    ASSERT_TRUE(rig.ok());
    RemoteSerialPort port;
    LineSettings s;
    s.baud = 57600;
    ASSERT_TRUE(port.open(rig.rfc(), s)) << port.openFailureReason().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.ptySpeed() == B57600; }, 5000)) << rig.ptySpeed();
    port.close();
    s.baud = 115200;
    s.linesAtOpen = ControlLines{false, false};
    ASSERT_TRUE(port.open(rig.rfc(), s)) << port.openFailureReason().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.ptySpeed() == B115200; }, 5000)) << rig.ptySpeed();

    // The usual circuit's reset: EN low (RTS without DTR) for the pulse, then both released.
    QByteArray got;
    QObject::connect(&port, &ISerialPort::readyRead, [&] { got += port.readAll(); });
    QTest::qWait(300);
    got.clear();
    const QList<LineStep> steps = resetSequence(Wiring::AutoReset, {false, false});
    LineSequencePlayer player(
        [](int ms, std::function<void()> fn) { QTimer::singleShot(ms, Qt::PreciseTimer, std::move(fn)); },
        [&port](const LineStep& step) { port.setControlLines(step.lines()); });
    bool done = false;
    ASSERT_TRUE(player.play(steps, [&done] { done = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.contains("ready"); }, 10000)) << got.toStdString();

    // At the far pty: EN held low for the pulse's time, within what a loaded machine adds.
    const auto changes = rig.changes();
    double lowFrom = -1, lowTo = -1;
    for (const auto& c : changes) {
        if (c.rts == 1 && c.dtr == 0 && lowFrom < 0)
            lowFrom = c.at;
        else if (lowFrom >= 0 && lowTo < 0 && !(c.rts == 1 && c.dtr == 0))
            lowTo = c.at;
    }
    ASSERT_GE(lowFrom, 0);
    ASSERT_GE(lowTo, 0);
    EXPECT_GE(lowTo - lowFrom, kResetPulseMs - 2);
    EXPECT_LT(lowTo - lowFrom, kResetPulseMs + 400);
}

TEST(RemoteEndToEnd, AServerThatGoesAwayFailsTheRunningStepWithItsReason)
{
    WN_REQUIRE_SER2NET();
    Rig rig;
    ASSERT_TRUE(rig.ok());
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("s.at"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("AT\nexpect \"never comes\" timeout 60s\n");
    }
    const ScriptRun r =
        runScript({QStringLiteral("--script"), script, QStringLiteral("--port"), rig.rfc()}, [&rig](QProcess& p) {
            // The first step passed: the second waits when the server goes.
            [[maybe_unused]] const bool passed = QTest::qWaitFor(
                [&p] { return p.peek(1 << 16).contains("✓") || p.state() == QProcess::NotRunning; }, 30000);
            rig.stopServer(true);
        });
    EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("✗ 第 2 行"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("关闭了连接"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("关闭了连接"))) << r.err.toStdString();
}

TEST(RemoteEndToEnd, FaultsAtOpenExitTwoWithTheReasonAndTheLineReconnects)
{
    WN_REQUIRE_SER2NET();
    Rig rig;
    ASSERT_TRUE(rig.ok());
    // Faults at open in the headless runner.
    const QString module = QStringLiteral(WN_SOURCE_DIR "/docs/examples/module_check.at");
    // A raw port named as RFC 2217 never answers the negotiation; a name that resolves nowhere.
    const struct {
        QString port;
        const char* said;
    } cases[] = {
        {QStringLiteral("rfc2217://127.0.0.1:%1").arg(rig.rawPort), "没有回应 RFC 2217 协商"},
        {QStringLiteral("rfc2217://no-such-host.invalid:%1").arg(rig.rfcPort), "找不到主机"},
    };
    for (const auto& c : cases) {
        const ScriptRun r = runScript({QStringLiteral("--script"), module, QStringLiteral("--port"), c.port});
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
    }

    // The port control and its reconnector on the remote port, as the window wires them. Once
    // ser2net has let the pty go after the last run (until then it turns a client away), the
    // control takes the connection the test opened.
    RemoteSerialPort port;
    test::RecordingDialogs dialogs;
    PortControl control(port, dialogs);
    control.setQuietFailures(true);
    Reconnector reconnector(nullptr, 200);
    reconnector.setEnabled(true);
    QObject::connect(&control, &PortControl::failedWhileOpen, &reconnector,
                     [&] { reconnector.portFailed([&control] { return control.reopenQuietly(); }); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.open(rig.rfc(), {}); }, 10000));
    port.close();
    ASSERT_TRUE(control.toggle({rig.rfc(), QStringLiteral("115200"), QStringLiteral("1"), rig.rfc()}));
    rig.stopServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconnector.waiting(); }, 10000));
    EXPECT_FALSE(port.isOpen());
    QTest::qWait(600);  // attempts against a closed port are refused quietly
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    ASSERT_TRUE(rig.startServer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.isOpen(); }, 10000));
    EXPECT_FALSE(reconnector.waiting());
    QByteArray got;
    QObject::connect(&port, &ISerialPort::readyRead, [&] { got += port.readAll(); });
    // The raw port's run above left the negotiation's bytes in the module's command line: the
    // first line end ends them (ERROR), then AT.
    port.write("\r\nAT\r\n");
    QString lines;  // what the pty's lines did, should the answer not come
    for (const auto& c : rig.changes())
        lines += QStringLiteral(" %1:%2%3").arg(c.at, 0, 'f', 0).arg(c.dtr).arg(c.rts);
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.contains("OK"); }, 5000))
        << got.toHex().toStdString() << " speed " << rig.ptySpeed() << " lines" << lines.toStdString();
    port.close();
}

#endif
