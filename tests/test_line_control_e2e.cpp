// Control lines and line format end to end on pseudo-terminals: the exact DTR/RTS transitions
// of the sequences (seen through a shim that gives a child process's ptys the modem-control
// requests), the modem lines it reads, the termios the format sets, the bytes the line end puts
// on the wire, and the simulated module rebooting on the reset pulse.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QProcess>
#include <sys/ioctl.h>

#include "linectl/line_sequence.h"
#include "pty_pair.h"
#include "sim/pty_server.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

#ifdef WN_MODEM_SHIM
// A child window on the pty, with the shim loaded; the line state and the change log are files
// of the test's own.
struct ShimRun {
    QTemporaryDir dir;
    QString state() const { return dir.filePath("lines"); }
    QString log() const { return dir.filePath("log"); }
    void setLines(int bits)
    {
        QFile f(state());
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(bits) + "\n");
    }
    QString run(const QStringList& args, bool withShim = true)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (withShim) {
            env.insert("LD_PRELOAD", WN_MODEM_SHIM);
            env.insert("WN_MODEM_SHIM_STATE", state());
            env.insert("WN_MODEM_SHIM_LOG", log());
        }
        p.setProcessEnvironment(env);
        p.start(WN_LINE_HELPER, args);
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The changes, those within a few milliseconds of each other (two lines set one after the
    // other in one step) taken as one.
    struct Change {
        double at;
        int dtr, rts;
    };
    QList<Change> changes() const
    {
        QFile f(log());
        f.open(QIODevice::ReadOnly);
        QList<Change> out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> p = line.split(' ');
            if (p.size() != 3)
                continue;
            const Change c{p[0].toDouble(), p[1].toInt(), p[2].toInt()};
            if (!out.isEmpty() && c.at - out.last().at < 5)
                out.last() = {out.last().at, c.dtr, c.rts};
            else
                out.append(c);
        }
        return out;
    }
};
#endif

}  // namespace

#ifdef WN_MODEM_SHIM
TEST(LineControlEndToEnd, SequencesPutTheirExactTransitionsOnTheLines)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ShimRun shim;
    shim.setLines(0);
    shim.run({pty.slavePath(), "open", "wait:200", "trigger:ResetModule", "wait:500", "trigger:EnterDownloadMode",
              "wait:600", "close"});
    const auto c = shim.changes();
    ASSERT_EQ(c.size(), 5);
    struct Want {
        int dtr, rts;
        double after;  // ms after the change before
    } want[] = {
        {0, 1, 0},  {0, 0, kResetPulseMs},  // 复位模块
        {0, 1, -1}, {1, 0, kBootResetMs},  {0, 0, kBootSelectMs},  // 进入下载模式
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c[i].dtr, want[i].dtr) << i;
        EXPECT_EQ(c[i].rts, want[i].rts) << i;
        // Never shorter than the board needs; a loaded machine may hold a line longer, which a
        // board tolerates, so the upper bound only catches a step that waited for something else.
        if (i > 0 && want[i].after >= 0) {
            EXPECT_GE(c[i].at - c[i - 1].at, want[i].after - 2) << i;
            EXPECT_LT(c[i].at - c[i - 1].at, want[i].after + 400) << i;
        }
    }
}

TEST(LineControlEndToEnd, ModemLinesReadAndTheChosenDtrAppliedAtOpen)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ShimRun shim;
    // As Linux leaves a port it opens: DTR and RTS raised; the other side drives CTS and DCD.
    shim.setLines(TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_CAR);
    const QString out = shim.run({pty.slavePath(), "trigger:LineDtr", "open", "wait:300", "modem", "boxes"});
    EXPECT_EQ(out, "CTS=on DSR=off DCD=on RI=off\n");
    const auto c = shim.changes();
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0].dtr, 0);
    EXPECT_EQ(c[0].rts, 1);

    // Without the shim the pty cannot tell: unknown, and no box.
    EXPECT_EQ(
        shim.run({pty.slavePath(), "open", "wait:300", "modem", "trigger:ResetModule", "wait:300", "boxes"}, false),
        "CTS=unknown DSR=unknown DCD=unknown RI=unknown\n");
}
#endif

namespace {

struct FormatCase {
    const char* bits;
    const char* parity;
    const char* flow;
    tcflag_t size, parityFlags;
    bool rtscts, xon;
};
const FormatCase kFormats[] = {
    {"DataBits8", "ParityNone", "FlowNone", CS8, 0, false, false},
    {"DataBits8", "ParityNone", "FlowRtsCts", CS8, 0, true, false},
    {"DataBits5", "ParityNone", "FlowXonXoff", CS5, 0, false, true},
    {"DataBits7", "ParityOdd", "FlowRtsCts", CS7, PARENB | PARODD, true, false},
    {"DataBits6", "ParityEven", "FlowXonXoff", CS6, PARENB, false, true},
    {"DataBits5", "ParityMark", "FlowNone", CS5, PARENB | PARODD | CMSPAR, false, false},
    {"DataBits8", "ParitySpace", "FlowNone", CS8, PARENB | CMSPAR, false, false},
};

void expectFormat(const FormatCase& c, tcflag_t cflag, tcflag_t iflag)
{
    EXPECT_EQ(cflag & CSIZE, c.size) << c.bits;
    EXPECT_EQ(cflag & (PARENB | PARODD | CMSPAR), c.parityFlags) << c.parity;
    EXPECT_EQ(bool(cflag & CRTSCTS), c.rtscts) << c.flow;
    EXPECT_EQ(bool(iflag & IXON) && bool(iflag & IXOFF), c.xon) << c.flow;
    EXPECT_FALSE(cflag & CSTOPB);
}

}  // namespace

// Checked on the pty itself, for the formats it can hold. Some kernels' ptys refuse or quietly
// change data bits and parity: every format is also checked through the shim below.
TEST(LineControlEndToEnd, FormatReachesThePortsTermios)
{
    int checked = 0;
    for (const FormatCase& c : kFormats) {
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        {
            termios probe{};
            tcgetattr(pty.masterFd(), &probe);
            probe.c_cflag = (probe.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR)) | c.size | c.parityFlags;
            termios back{};
            if (tcsetattr(pty.masterFd(), TCSANOW, &probe) != 0 || tcgetattr(pty.masterFd(), &back) != 0
                || (back.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR))
                    != (probe.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR)))
                continue;  // this pty cannot hold the format
        }
        RealPortWindow rw({DeviceRecord{true, "pty", true, pty.slavePath()}});
        for (const char* name : {c.bits, c.parity, c.flow})
            rw.window->findChild<QAction*>(name)->trigger();
        rw.window->form().get<QAbstractButton>("Command1")->click();
        ASSERT_TRUE(rw.port.isOpen()) << c.bits
                                      << (rw.dialogs.boxes.isEmpty() ? "" : rw.dialogs.boxes[0].detail.toStdString());
        termios t{};
        ASSERT_EQ(tcgetattr(pty.masterFd(), &t), 0);
        expectFormat(c, t.c_cflag, t.c_iflag);
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

#ifdef WN_MODEM_SHIM
TEST(LineControlEndToEnd, FormatReachesThePortThroughTheShim)
{
    for (const FormatCase& c : kFormats) {
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        ShimRun shim;
        shim.setLines(0);
        const QStringList out =
            shim.run({pty.slavePath(), QStringLiteral("trigger:") + c.bits, QStringLiteral("trigger:") + c.parity,
                      QStringLiteral("trigger:") + c.flow, "open", "termios", "boxes"})
                .split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(out.size(), 1) << out.join(" / ").toStdString();
        const QStringList p = out[0].split(' ');
        ASSERT_EQ(p.size(), 3);
        expectFormat(c, p[1].toULong(), p[2].toULong());
    }
}
#endif

TEST(LineControlEndToEnd, LineEndAndEnterPutTheExactBytesOnTheWire)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    RealPortWindow rw({DeviceRecord{true, "pty", true, pty.slavePath()}});
    MainWindow& w = *rw.window;
    auto* box = w.form().get<QPlainTextEdit>("Text23");
    w.form().get<QAbstractButton>("Command1")->click();
    ASSERT_TRUE(rw.port.isOpen());

    box->setPlainText("AT");
    w.form().get<QAbstractButton>("Command85")->click();
    EXPECT_EQ(pty.drain(150), "AT") << "no line end until chosen";
    w.findChild<QAction*>("LineEndCrLf")->trigger();
    w.findChild<QAction*>("EnterSends")->trigger();
    box->setPlainText("AT+GMR");
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(pty.readFromPort(8), "AT+GMR\r\n");
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(pty.drain(150), "");
    w.findChild<QAction*>("LineEndLf")->trigger();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(pty.readFromPort(9), "AT+GMR\r\n\n");  // the new line went out as CR LF, then the LF
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.console().sentBytes() == 2 + 8 + 9; }, 2000)) << w.console().sentBytes();
}

namespace {

// The window's real port to the simulator's pty, its DTR and RTS also handed to the simulated
// board (a pty carries no modem lines).
class BoardPort : public ISerialPort {
public:
    explicit BoardPort(SimPtyServer& sim) : sim_(sim)
    {
        connect(&real_, &ISerialPort::readyRead, this, &ISerialPort::readyRead);
        connect(&real_, &ISerialPort::bytesWritten, this, &ISerialPort::bytesWritten);
        connect(&real_, &ISerialPort::failed, this, &ISerialPort::failed);
    }
    bool open(const QString& name, const LineSettings& s) override { return real_.open(name, s); }
    void close() override { real_.close(); }
    bool isOpen() const override { return real_.isOpen(); }
    qint64 write(const QByteArray& b) override { return real_.write(b); }
    QByteArray readAll() override { return real_.readAll(); }
    bool setDataTerminalReady(bool on) override
    {
        dtr_ = on;
        sim_.setControlLines(dtr_, rts_);
        return true;
    }
    bool setRequestToSend(bool on) override
    {
        rts_ = on;
        sim_.setControlLines(dtr_, rts_);
        return true;
    }

private:
    SimPtyServer& sim_;
    QtSerialPort real_;
    bool dtr_ = false, rts_ = false;
};

}  // namespace

TEST(LineControlEndToEnd, SimulatedModuleRebootsOnTheResetPulseAndWaitsInDownloadMode)
{
    SimPtyServer sim;
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    BoardPort port(sim);
    FakePortEnumerator devices;
    devices.list = {DeviceRecord{true, "sim", true, sim.devicePath()}};
    RecordingDialogs dialogs;
    RecordingUrlOpener urls;
    FakePictureLoader pictures;
    Services s{&port, &devices, &dialogs, &urls, &pictures, QDir::tempPath() + "/wn-none"};
    MainWindow w(s);
    w.startUp();
    auto log = [&] { return w.receiveLog()->text(); };
    auto click = [&](const char* name) { w.form().get<QAbstractButton>(name)->click(); };
    click("Command1");
    ASSERT_TRUE(port.isOpen());
    click("Command44");  // 测试AT
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("OK"); }, 3000)) << log().toStdString();

    click("Command84");  // a clear log
    QElapsedTimer t;
    t.start();
    w.findChild<QAction*>("ResetModule")->trigger();
    EXPECT_TRUE(sim.module().heldInReset());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("ready"); }, 3000)) << log().toStdString();
    // Released after the pulse, then silent for the boot before its banner.
    EXPECT_GE(t.elapsed(), kResetPulseMs + 300 - 20);
    EXPECT_TRUE(log().contains("wn7330 boot")) << log().toStdString();
    click("Command84");
    click("Command44");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("OK"); }, 3000)) << log().toStdString();

    w.findChild<QAction*>("EnterDownloadMode")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("waiting for host"); }, 3000)) << log().toStdString();
    EXPECT_TRUE(sim.module().downloadMode());
    click("Command84");
    click("Command44");
    QTest::qWait(400);
    EXPECT_FALSE(log().contains("OK")) << "AT means nothing to the boot ROM: " << log().toStdString();

    w.findChild<QAction*>("ResetModule")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("ready"); }, 3000)) << log().toStdString();
    EXPECT_FALSE(sim.module().downloadMode());
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}
