// Control lines and line format end to end on pseudo-terminals: the exact DTR/RTS transitions
// of the sequences (seen through a shim that gives a child process's ptys the modem-control
// requests), the modem lines it reads, the termios the format sets, the bytes the line end puts
// on the wire, and the simulated module rebooting on the reset pulse.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <sys/ioctl.h>

#include "cli/simulated_port.h"
#include "form/names.h"
#include "linectl/line_sequence.h"
#include "pty_pair.h"
#include "views/session_view.h"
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
    // Every change of DTR or RTS, one per request the port got: two lines set one after the
    // other would show as two changes.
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
            if (p.size() == 3)
                out.append({p[0].toDouble(), p[1].toInt(), p[2].toInt()});
        }
        return out;
    }
};
#endif

}  // namespace

#ifdef WN_MODEM_SHIM
// Each sequence from each start state, for each wiring that has it, on a real port object over
// a pty: the shim records every request, so the list of states is exactly what reached the
// lines (no state between two steps), with the time each was held.
TEST(LineControlEndToEnd, SequencesFromEveryStartStateReachTheLinesInOneStepEach)
{
    const struct {
        const char* action;
        Wiring wiring;
    } wirings[] = {
        {"WiringAutoReset", Wiring::AutoReset}, {"WiringRtsToEn", Wiring::RtsToEn}, {"WiringDtrToEn", Wiring::DtrToEn}};
    const char* starts[] = {"00", "01", "10", "11"};
    for (const auto& w : wirings) {
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        ShimRun shim;
        shim.setLines(0);
        QStringList steps{pty.slavePath(), QStringLiteral("trigger:") + w.action, "open", "wait:50"};
        struct Run {
            ControlLines start;
            bool download;
        };
        QList<Run> runs;
        for (const char* start : starts) {
            for (const bool download : {false, true}) {
                if (download && w.wiring != Wiring::AutoReset)
                    continue;
                steps << QStringLiteral("choose:") + start << "wait:30"
                      << "mark" << (download ? "trigger:EnterDownloadMode" : "trigger:ResetModule") << "wait:350"
                      << "mark";
                runs.append({{start[0] == '1', start[1] == '1'}, download});
            }
        }
        const QStringList marks = shim.run(steps).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(marks.size(), 2 * runs.size());
        const auto changes = shim.changes();
        for (int r = 0; r < runs.size(); ++r) {
            // The changes of this sequence: between the marks around it.
            const double from = marks[2 * r].split(' ')[1].toDouble();
            const double to = marks[2 * r + 1].split(' ')[1].toDouble();
            QList<ShimRun::Change> got;
            for (const auto& c : changes)
                if (c.at >= from && c.at < to)
                    got.append(c);
            const QList<LineStep> want =
                runs[r].download ? downloadSequence(w.wiring, runs[r].start) : resetSequence(w.wiring, runs[r].start);
            // A first step that is the start state changes nothing on the lines.
            const bool firstIsStart = want.first().lines() == runs[r].start;
            const std::string what = std::string(w.action) + (runs[r].download ? " download" : " reset") + " from "
                + starts[r / (w.wiring == Wiring::AutoReset ? 2 : 1)];
            ASSERT_EQ(got.size(), want.size() - (firstIsStart ? 1 : 0)) << what;
            double before = from;
            for (int i = 0; i < want.size(); ++i) {
                if (i == 0 && firstIsStart)
                    continue;
                const auto& c = got[i - (firstIsStart ? 1 : 0)];
                EXPECT_EQ(c.dtr, want[i].dtr) << what << " step " << i;
                EXPECT_EQ(c.rts, want[i].rts) << what << " step " << i;
                // Never shorter than the board needs; a loaded machine may hold a line longer,
                // which a board tolerates, so the upper bound only catches a step that waited for
                // something else.
                const int held = i == 0 ? 0 : want[i - 1].holdMs;
                if (i > 0) {
                    EXPECT_GE(c.at - before, held - 2) << what << " step " << i;
                    EXPECT_LT(c.at - before, held + 400) << what << " step " << i;
                }
                before = c.at;
            }
        }
    }
}

TEST(LineControlEndToEnd, OpeningWithoutChangingLeavesTheLinesAsTheyWere)
{
    for (const int start : {0, TIOCM_DTR, TIOCM_RTS, TIOCM_DTR | TIOCM_RTS}) {
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        ShimRun shim;
        shim.setLines(start);
        // A choice that differs from every start state's lines in at least one line.
        const QString choose = start == 0 ? "choose:11" : "choose:00";
        const QString out = shim.run({pty.slavePath(), choose, "trigger:KeepLinesAtOpen", "open", "wait:150", "lines",
                                      "close", "open", "lines"});
        EXPECT_TRUE(shim.changes().isEmpty()) << start;
        const QString shown =
            QStringLiteral("DTR=%1 RTS=%2\n").arg(start & TIOCM_DTR ? 1 : 0).arg(start & TIOCM_RTS ? 1 : 0);
        EXPECT_EQ(out, shown + shown) << "the menu shows the lines as the port reads them";
    }
    // Without the choice, the chosen lines go out in one step as the port opens.
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ShimRun shim;
    shim.setLines(TIOCM_DTR | TIOCM_RTS);
    EXPECT_EQ(shim.run({pty.slavePath(), "choose:00", "open", "wait:150", "lines"}), "DTR=0 RTS=0\n");
    const auto c = shim.changes();
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0].dtr, 0);
    EXPECT_EQ(c[0].rts, 0);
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
        rw.window->form().get<QAbstractButton>(ui::Command1)->click();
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

// A pty that takes no 7 data bits or no parity: the box names that setting, not the baud rate.
TEST(LineControlEndToEnd, RefusedFormatNamesTheSetting)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    RealPortWindow rw({DeviceRecord{true, "pty", true, pty.slavePath()}});
    for (const char* name : {"DataBits7", "ParityEven"})
        rw.window->findChild<QAction*>(name)->trigger();
    rw.window->form().get<QAbstractButton>(ui::Command1)->click();
    if (rw.port.isOpen())
        GTEST_SKIP() << "this kernel's pty holds 7E1";
    ASSERT_EQ(rw.dialogs.boxes.size(), 1);
    const QString detail = rw.dialogs.boxes[0].detail;
    EXPECT_TRUE(detail.contains("数据位 7") || detail.contains("校验“偶校验”")) << detail.toStdString();
    EXPECT_FALSE(detail.contains("波特率")) << detail.toStdString();
}

TEST(LineControlEndToEnd, LineEndAndEnterPutTheExactBytesOnTheWire)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    RealPortWindow rw({DeviceRecord{true, "pty", true, pty.slavePath()}});
    MainWindow& w = *rw.window;
    auto* box = w.form().get<QPlainTextEdit>(ui::Text23);
    w.form().get<QAbstractButton>(ui::Command1)->click();
    ASSERT_TRUE(rw.port.isOpen());

    box->setPlainText("AT");
    w.form().get<QAbstractButton>(ui::Command85)->click();
    // Waited for (a loaded machine delivers late), then nothing more: no line end until chosen.
    QByteArray sent = pty.readFromPort(2);
    sent += pty.drain(150);
    EXPECT_EQ(sent, "AT") << "no line end until chosen";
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

// As `--simulate` builds it: the simulator in the process, the window's real port to its pty
// with the board's pins behind DTR and RTS. The user reaches the boot ROM's banner by choosing
// 74,880 from the baud box's menu and pressing 复位模块.
TEST(LineControlEndToEnd, SimulatedModuleRebootsOnTheResetPulseWithItsBannerAt74880)
{
    SimulatedPort sim;
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    QtSerialPort real;
    SimulatedLinesPort port(real, sim);
    FakePortEnumerator devices;
    devices.list = {sim.record()};
    RecordingDialogs dialogs;
    RecordingUrlOpener urls;
    FakePictureLoader pictures;
    Services s{&port, &devices, &dialogs, &urls, &pictures, QDir::tempPath() + "/wn-none"};
    MainWindow w(s);
    w.startUp();
    auto log = [&] { return w.receiveLog()->text(); };
    auto click = [&](form::Name<QAbstractButton> name) { w.form().get(name)->click(); };
    auto reset = [&] {
        click(ui::Command84);  // a clear log
        w.findChild<QAction*>("ResetModule")->trigger();
    };
    click(ui::Command1);
    ASSERT_TRUE(port.isOpen());
    click(ui::Command44);  // 测试AT
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("OK"); }, 3000)) << log().toStdString();

    // At the firmware's rate: the banner is noise, "ready" is read.
    QElapsedTimer t;
    t.start();
    reset();
    EXPECT_TRUE(sim.heldInReset());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("ready"); }, 3000)) << log().toStdString();
    // Released after the pulse, then silent for the boot before its banner.
    EXPECT_GE(t.elapsed(), kResetPulseMs + 300 - 20);
    EXPECT_FALSE(log().contains("boot")) << log().toStdString();
    EXPECT_GT(log().size(), 30) << "the banner arrived, as noise";
    click(ui::Command84);
    click(ui::Command44);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("OK"); }, 3000)) << log().toStdString();

    // 74,880 from the baud box's menu, the port opened again: the banner is read, "ready" is not.
    click(ui::Command1);
    {
        std::unique_ptr<QMenu> menu(w.session()->contextMenu(ui::Combo2));
        ASSERT_NE(menu, nullptr);
        auto* rate = menu->findChild<QAction*>("Baud74880");
        ASSERT_NE(rate, nullptr);
        rate->trigger();
    }
    click(ui::Command1);
    ASSERT_TRUE(port.isOpen());
    reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("wn7330 boot 2.1 cause:2"); }, 3000))
        << log().toStdString();
    QTest::qWait(150);
    EXPECT_FALSE(log().contains("ready")) << log().toStdString();

    // The download mode's banner comes from the boot ROM too; AT means nothing to it.
    click(ui::Command84);
    w.findChild<QAction*>("EnterDownloadMode")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("waiting for host"); }, 3000)) << log().toStdString();
    EXPECT_TRUE(sim.downloadMode());
    click(ui::Command1);
    w.form().get<QComboBox>(ui::Combo2)->setEditText("115200");
    click(ui::Command1);
    click(ui::Command84);
    click(ui::Command44);
    QTest::qWait(400);
    EXPECT_FALSE(log().contains("OK")) << "AT means nothing to the boot ROM: " << log().toStdString();

    reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("ready"); }, 3000)) << log().toStdString();
    EXPECT_FALSE(sim.downloadMode());
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}
