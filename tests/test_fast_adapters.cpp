// Fast USB adapters: rates up to 4,000,000 baud set exactly on a real port, the driver's counts
// of lost and damaged bytes made visible (with the shim answering TIOCGICOUNT for a pty), and the
// FTDI latency timer read and written through sysfs.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <atomic>
#include <thread>

#include "platform/latency_timer.h"
#include "platform/line_speed.h"
#include "pty_pair.h"
#include "serial/line_errors.h"
#include "views/session_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

struct FakeOwner : IPortOwner {
    void fail() override {}
};

}  // namespace

// The rates the baud box offers beyond the form's list open a real port at exactly that rate,
// read back from the other side of the pty; a rate that is no fixed one of the system's
// (250,000) too.
TEST(FastAdapters, RatesUpToFourMegabaudOpenExactly)
{
    WindowFixture f;
    MainWindow& w = f.make();
    std::unique_ptr<QMenu> menu(w.session()->contextMenu(ui::Combo2));
    ASSERT_NE(menu, nullptr);
    for (const char* rate : {"1500000", "2000000", "3000000", "4000000"})
        EXPECT_NE(menu->findChild<QAction*>(QStringLiteral("Baud") + QString::fromLatin1(rate)), nullptr) << rate;
    EXPECT_EQ(f.w<QComboBox>(ui::Combo2)->count(), 13) << "the form's own list stays";

    for (const qint32 baud : {3'000'000, 4'000'000, 250'000, 921'600}) {
        PtyPair pty;
        WN_REQUIRE_PTY(pty);
        QtSerialPort port;
        LineSettings s;
        s.baud = baud;
        ASSERT_TRUE(port.open(pty.slavePath(), s)) << baud << ": " << port.openFailureReason().toStdString();
#ifdef Q_OS_LINUX
        EXPECT_EQ(lineBaud(pty.masterFd()), baud) << "the rate the line runs at, read from the far side";
#endif
        pty.writeToPort("OK\r\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return port.readAll() == "OK\r\n"; }, 3000)) << baud;
        port.close();
    }
}

// The driver's counts from the open on: a starting point, then what arrivals find; one notice
// per open, in the receive log and the status bar; the tooltip names every count.
TEST(LineErrors, CountedFromTheOpenAndToldOncePerOpen)
{
    WindowFixture f;
    MainWindow& w = f.make();
    auto* status = f.w<QStatusBar>(ui::StatusBar1);
    f.port.errors = {true, 7, 0, 3, 0, 1};  // what the driver counted before this open
    f.openPort();
    EXPECT_EQ(status->toolTip(),
              QStringLiteral("丢失/错误：溢出 0，缓冲区溢出 0，帧错误 0，校验错误 0，中断 0（本次打开串口以来）"));
    f.port.receive("OK\r\n");
    EXPECT_FALSE(f.receiveLog().contains(QStringLiteral("丢失"))) << "nothing new: no notice";

    f.port.errors = {true, 9, 1, 3, 2, 1};
    f.port.receive("O");
    f.port.errors = {true, 12, 1, 4, 2, 1};
    f.port.receive("K\r\n");
    EXPECT_EQ(status->toolTip(),
              QStringLiteral("丢失/错误：溢出 5，缓冲区溢出 1，帧错误 1，校验错误 2，中断 0（本次打开串口以来）"));
    const QString log = f.receiveLog();
    EXPECT_EQ(log.count(QStringLiteral("数据丢失或出错")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("溢出 2，缓冲区溢出 1，帧错误 0，校验错误 2"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("K\n"))) << "every received byte still shown";
    EXPECT_EQ(f.window->console().receivedBytes(), 8u);

    // Closed: the counts of that open stay readable. Opened again: from zero, told again.
    f.click(ui::Command1);
    EXPECT_TRUE(status->toolTip().contains(QStringLiteral("溢出 5")));
    f.openPort();
    EXPECT_TRUE(status->toolTip().contains(QStringLiteral("溢出 0")));
    f.port.errors.breaks += 1;
    f.port.receive(QByteArray(1, '\0'));
    EXPECT_EQ(f.receiveLog().count(QStringLiteral("数据丢失或出错")), 2);
    EXPECT_TRUE(status->toolTip().contains(QStringLiteral("中断 1")));

    // A port that cannot tell (a pty, the simulated module) says so and never warns.
    f.click(ui::Command1);
    f.port.errors = {};
    f.openPort();
    EXPECT_EQ(status->toolTip(), QStringLiteral("丢失/错误：此串口不报告"));
    f.port.receive("x");
    EXPECT_EQ(f.receiveLog().count(QStringLiteral("数据丢失或出错")), 2);
    Q_UNUSED(w);
}

// The watch alone: a count that goes backwards (a driver reloaded) never shows as negative.
TEST(LineErrors, ReadOnlyOnArrivalsAndNeverBelowZero)
{
    FakeSerialPort port;
    FakeOwner owner;
    LineErrorWatch watch(port, owner);
    port.errors = {true, 4, 4, 4, 4, 4};
    ASSERT_TRUE(port.open("COM3", {}));
    emit owner.openChanged(true);
    QList<LineErrors> seen;
    int told = 0;
    QObject::connect(&watch, &LineErrorWatch::countsChanged, [&](const LineErrors& e) { seen << e; });
    QObject::connect(&watch, &LineErrorWatch::firstError, [&] { ++told; });
    port.errors = {true, 2, 5, 4, 4, 4};
    EXPECT_TRUE(seen.isEmpty()) << "nothing is read while nothing arrives";
    port.receive("a");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], (LineErrors{true, 0, 1, 0, 0, 0}));
    EXPECT_EQ(seen[0].lost(), 1u);
    EXPECT_EQ(told, 1);
    port.receive("b");
    EXPECT_EQ(seen.size(), 1) << "unchanged counts are not told again";
}

#ifdef Q_OS_LINUX
// The latency timer of an FTDI adapter, found through the tty's sysfs entry (a link to the
// device is followed), read and set; other ports have none.
TEST(LatencyTimer, FoundReadAndWrittenThroughSysfs)
{
    QTemporaryDir sys;
    ASSERT_TRUE(QDir().mkpath(sys.filePath("class/tty/ttyUSB0/device")));
    ASSERT_TRUE(QDir().mkpath(sys.filePath("class/tty/ttyACM0/device")));
    QFile timer(sys.filePath("class/tty/ttyUSB0/device/latency_timer"));
    ASSERT_TRUE(timer.open(QIODevice::WriteOnly));
    timer.write("16\n");
    timer.close();

    EXPECT_EQ(readLatencyTimer("ttyUSB0", sys.path()), 16);
    EXPECT_EQ(readLatencyTimer("/dev/ttyUSB0", sys.path()), 16);
    EXPECT_EQ(readLatencyTimer("ttyACM0", sys.path()), std::nullopt) << "not an FTDI adapter";
    EXPECT_EQ(readLatencyTimer("ttyS0", sys.path()), std::nullopt);
    EXPECT_TRUE(latencyTimerPath("../../etc", sys.path()).isEmpty());

    QString why;
    EXPECT_TRUE(writeLatencyTimer("ttyUSB0", 1, &why, sys.path())) << why.toStdString();
    EXPECT_EQ(readLatencyTimer("ttyUSB0", sys.path()), 1);
    EXPECT_FALSE(writeLatencyTimer("ttyUSB0", 0, &why, sys.path()));
    EXPECT_FALSE(writeLatencyTimer("ttyUSB0", 256, &why, sys.path()));
    EXPECT_EQ(readLatencyTimer("ttyUSB0", sys.path()), 1);
    EXPECT_FALSE(writeLatencyTimer("ttyACM0", 1, &why, sys.path()));
    EXPECT_TRUE(why.contains(QStringLiteral("不是 FTDI"))) << why.toStdString();
}
#endif

#ifdef WN_MODEM_SHIM
// End to end on a real port: the shim answers TIOCGICOUNT on the pty as a serial driver would,
// the window (in a process of its own) reads it as data arrives and shows it.
TEST(LineErrorsEndToEnd, DriverCountsShownInTheTooltipWithOneNotice)
{
    PtyPair pty;
    WN_REQUIRE_PTY(pty);
    QTemporaryDir dir;
    const QString counts = dir.filePath("icount");
    {
        QFile f(counts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("10 0 1 0 0\n");  // counted before the open
    }
    // The module keeps talking while the helper runs.
    std::atomic<bool> done{false};
    std::thread talker([&] {
        while (!done) {
            pty.writeToPort("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", WN_MODEM_SHIM);
    env.insert("WN_MODEM_SHIM_STATE", dir.filePath("lines"));
    env.insert("WN_MODEM_SHIM_ICOUNT", counts);
    p.setProcessEnvironment(env);
    p.start(WN_LINE_HELPER,
            {pty.slavePath(), "open", "waitdata:2", "errors", "icount:13,2,1,0,1", "waitdata:2", "icount:20,2,1,0,1",
             "waitdata:2", "errors"});
    const bool finished = p.waitForFinished(30000);
    done = true;
    talker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 3) << out.join('\n').toStdString();
    EXPECT_EQ(
        out[0],
        QStringLiteral("tooltip: 丢失/错误：溢出 0，缓冲区溢出 0，帧错误 0，校验错误 0，中断 0（本次打开串口以来）"));
    EXPECT_EQ(
        out[1],
        QStringLiteral("tooltip: 丢失/错误：溢出 10，缓冲区溢出 2，帧错误 0，校验错误 0，中断 1（本次打开串口以来）"));
    EXPECT_TRUE(
        out[2].startsWith(QStringLiteral("note: [串口驱动报告数据丢失或出错（丢失/错误：溢出 3，缓冲区溢出 2，")))
        << out[2].toStdString();
}
#endif

#ifdef WN_MODEM_SHIM
// The headless runner says what the driver lost: once when it happens, and in its summary.
TEST(LineErrorsEndToEnd, HeadlessRunnerReportsTheCounts)
{
    PtyPair pty;
    WN_REQUIRE_PTY(pty);
    QTemporaryDir dir;
    const QString counts = dir.filePath("icount");
    auto setCounts = [&](const QByteArray& line) {
        QFile f(counts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(line + "\n");
    };
    setCounts("4 0 0 0 0");
    const QString script = dir.filePath("s.at");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("AT  expect \"OK\" timeout 20s\n");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("LD_PRELOAD", WN_MODEM_SHIM);
    env.insert("WN_MODEM_SHIM_STATE", dir.filePath("lines"));
    env.insert("WN_MODEM_SHIM_ICOUNT", counts);
    p.setProcessEnvironment(env);
    p.start(WN_CONSOLE_BINARY, {"--script", script, "--port", pty.slavePath()});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_EQ(pty.readFromPort(4, 20000), QByteArray("AT\r\n"));
    setCounts("7 2 0 1 0");  // the driver lost and damaged bytes of the answer
    pty.writeToPort("OK\r\n");
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(out.count(QStringLiteral("串口驱动报告数据丢失或出错")), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("丢失/错误：溢出 3，缓冲区溢出 2，帧错误 0，校验错误 1，中断 0\n")))
        << out.toStdString();
}
#endif
