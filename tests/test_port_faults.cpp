// Faults around opening, closing and sending: a port that goes away during the AT发送 pause,
// other programs' holds on a port, stop bits the line cannot do, the reason in the error box,
// line ends of the send box, the pause's precision, and starting without a display.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "console/manual_send.h"
#include "form/names.h"
#include "platform/port_lock.h"
#include "pty_pair.h"
#include "views/session_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// The window on a real port over a pty, with lock files looked for in a folder of the test's.
struct PtyWindow {
    PtyPair pty;
    QTemporaryDir lockDir;
    std::unique_ptr<RealPortWindow> rw;
    PtyWindow()
    {
        rw = std::make_unique<RealPortWindow>(
            QList<DeviceRecord>{DeviceRecord{true, "pty (" + pty.slavePath() + ")", true, pty.slavePath()}});
        rw->port.setLockDirs({lockDir.path()});
    }
    MainWindow& w() { return *rw->window; }
    QList<Box>& boxes() { return rw->dialogs.boxes; }
    template <class T> T* get(form::Name<T> name) { return w().form().get(name); }
    void click(form::Name<QPushButton> name) { get(name)->click(); }
    QString lockFile() const { return lockDir.path() + "/" + lockFileNames(pty.slavePath()).first(); }
};

bool sendButtonsEnabled(PtyWindow& p)
{
    return p.get<QPushButton>(ui::Command85)->isEnabled() && p.get<QPushButton>(ui::Command86)->isEnabled();
}

}  // namespace

// Unplugging during the pause: one box, the packet dropped, the buttons back, nothing late.
TEST(PortFaults, UnplugDuringThePauseGivesOneBoxAndDropsThePacket)
{
    PtyWindow p;
    ASSERT_TRUE(p.pty.ok());
    p.click(ui::Command1);
    ASSERT_TRUE(p.rw->port.isOpen());
    p.get<QLineEdit>(ui::Text22)->setText("600");
    p.click(ui::Command86);
    EXPECT_EQ(p.pty.readFromPort(15), "AT+CIPSEND=22\r\n");
    EXPECT_FALSE(sendButtonsEnabled(p));
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.w().console().sentBytes() == 15; }, 1000));
    const quint64 sent = p.w().console().sentBytes();

    p.pty.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.rw->port.isOpen(); }, 3000));
    EXPECT_TRUE(sendButtonsEnabled(p));
    EXPECT_FALSE(p.w().timer("Timer6")->isActive());
    QTest::qWait(900);  // past the pause
    ASSERT_EQ(p.boxes().size(), 1);
    EXPECT_EQ(p.boxes()[0].title, "错误提示！");
    // A loss of the device, not "does not exist or is busy".
    EXPECT_TRUE(p.boxes()[0].text.contains("已断开或丢失")) << p.boxes()[0].text.toStdString();
    EXPECT_FALSE(p.boxes()[0].text.contains("不存在")) << p.boxes()[0].text.toStdString();
    EXPECT_EQ(p.w().console().sentBytes(), sent);
    EXPECT_FALSE(p.w().sendLog()->text().contains("深圳"));
}

// The far end hangs up during repeat sending: the sent counter ends at exactly what the far end
// read, never a packet more (one that was still on its way when the line went).
TEST(PortFaults, HangUpDuringRepeatSendingCountsOnlyWhatArrived)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        PtyWindow p;
        WN_REQUIRE_PTY(p.pty);
        p.click(ui::Command1);
        ASSERT_TRUE(p.rw->port.isOpen());
        p.get<QPlainTextEdit>(ui::Text23)->setPlainText("0123456789abcdefghijkl");  // 22 bytes
        p.rw->dialogs.answers = {"10"};
        std::unique_ptr<QMenu> menu(p.w().session()->contextMenu(ui::Text23));
        QAction* repeat = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String("SendRepeat"))
                repeat = a;
        ASSERT_TRUE(repeat);
        repeat->setChecked(true);
        // The far end reads on its own thread, as a device would, and hangs up at some moment.
        std::atomic<qint64> got{0};
        const int fd = p.pty.masterFd();
        std::thread far([&] {
            QElapsedTimer t;
            t.start();
            char buf[4096];
            while (t.elapsed() < 150 + 7 * run) {
                pollfd pfd{fd, POLLIN, 0};
                if (::poll(&pfd, 1, 1) > 0) {
                    const ssize_t n = ::read(fd, buf, sizeof buf);
                    if (n > 0)
                        got += n;
                }
            }
            p.pty.closeMaster();
        });
        while (p.rw->port.isOpen())
            QTest::qWait(1);
        far.join();
        QByteArray read(got.load(), 'x');
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.rw->port.isOpen(); }, 3000));
        QTest::qWait(100);
        EXPECT_GT(read.size(), 22 * 5);
        EXPECT_EQ(p.w().console().sentBytes(), quint64(read.size()));
        EXPECT_EQ(p.boxes().size(), 1);
    }
}

// A pause of 24.8 days no longer locks the send buttons: closing the port frees them, and
// after reopening a packet goes out again.
TEST(PortFaults, ClosingThePortFreesAHugePause)
{
    WindowFixture f;
    f.make();
    f.openPort();
    f.w<QLineEdit>(ui::Text22)->setText("99999999999");
    f.click(ui::Command86);
    EXPECT_EQ(f.window->timer("Timer6")->interval(), 2147483647);
    EXPECT_FALSE(f.w<QPushButton>(ui::Command86)->isEnabled());
    f.click(ui::Command1);  // 关闭串口
    EXPECT_TRUE(f.w<QPushButton>(ui::Command85)->isEnabled());
    EXPECT_TRUE(f.w<QPushButton>(ui::Command86)->isEnabled());
    EXPECT_FALSE(f.window->timer("Timer6")->isActive());
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());

    f.click(ui::Command1);
    f.w<QLineEdit>(ui::Text22)->setText("0");
    f.port.writes.clear();
    f.click(ui::Command86);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.port.writes.size() == 2; }, 2000));
    EXPECT_EQ(
        f.port.writes.value(1),
        QByteArray("\xc9\xee\xdb\xda\xca\xd0\xc0\xbd\xd4\xc0\xbf\xc6\xbc\xbc\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe\r\n"));
}

// Another program's flock: the open fails with the reason, and once it lets go the port
// opens and is held against others in turn.
TEST(PortFaults, AnotherProgramsFlockIsRespectedAndOursIsHeld)
{
    PtyWindow p;
    ASSERT_TRUE(p.pty.ok());
    QProcess holder;
    holder.start("flock", {"--exclusive", "--nonblock", "--no-fork", p.pty.slavePath(), "sleep", "30"});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return flockHolder(p.pty.slavePath()).held; }, 3000));

    p.click(ui::Command1);
    EXPECT_FALSE(p.rw->port.isOpen());
    ASSERT_EQ(p.boxes().size(), 1);
    EXPECT_EQ(p.boxes()[0].text, "串口 pty (" + p.pty.slavePath() + ") 不存在或被占用!");
    EXPECT_TRUE(p.boxes()[0].detail.contains("另一个程序")) << p.boxes()[0].detail.toStdString();
    EXPECT_TRUE(p.boxes()[0].detail.contains(QString::number(holder.processId()))) << p.boxes()[0].detail.toStdString();
    EXPECT_EQ(p.get<QPushButton>(ui::Command1)->text(), "打开串口");

    holder.kill();
    holder.waitForFinished();
    p.click(ui::Command1);
    ASSERT_TRUE(p.rw->port.isOpen());
    // Now ours: the same probe another program would make finds it taken.
    const int rc = QProcess::execute("flock", {"--exclusive", "--nonblock", p.pty.slavePath(), "true"});
    EXPECT_EQ(rc, 1);
    p.click(ui::Command1);
    EXPECT_EQ(QProcess::execute("flock", {"--exclusive", "--nonblock", p.pty.slavePath(), "true"}), 0);
}

// A lock file naming a live process (this test's own) makes the port busy and is left as it
// was; one whose process is gone is stale and may be replaced.
TEST(PortFaults, LockFilesOfLiveProcessesAreRespected)
{
    PtyWindow p;
    ASSERT_TRUE(p.pty.ok());
    const QByteArray live = QByteArray::number(qint64(getpid())).rightJustified(10, ' ') + "\n";
    {
        QFile f(p.lockFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(live);
    }
    p.click(ui::Command1);
    EXPECT_FALSE(p.rw->port.isOpen());
    ASSERT_EQ(p.boxes().size(), 1);
    EXPECT_TRUE(p.boxes()[0].detail.contains(QString::number(getpid()))) << p.boxes()[0].detail.toStdString();
    QFile f(p.lockFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), live);
    f.close();

    // A process that has ended.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray::number(qint64(child)) + "\n");
    f.close();
    EXPECT_FALSE(lockFileHolder(p.pty.slavePath(), {p.lockDir.path()}).held);
    p.click(ui::Command1);
    EXPECT_TRUE(p.rw->port.isOpen());
    EXPECT_EQ(p.boxes().size(), 1);
}

TEST(PortLock, LockFileNamesAndFormats)
{
    EXPECT_EQ(lockFileNames("/dev/ttyS0"), QStringList{"LCK..ttyS0"});
    EXPECT_EQ(lockFileNames("ttyUSB1"), QStringList{"LCK..ttyUSB1"});
    EXPECT_EQ(lockFileNames("/dev/pts/3"), (QStringList{"LCK..pts_3", "LCK..3"}));

    QTemporaryDir dir;
    const QByteArray self = QByteArray::number(qint64(getpid()));
    qint32 binary = getpid();
    const struct {
        QByteArray content;
        bool held;
    } cases[] = {
        {self.rightJustified(10, ' ') + "\n", true},  // padded ASCII
        {self + "\nwn7330-console\nhost\n", true},  // Qt's own format
        {QByteArray(reinterpret_cast<const char*>(&binary), 4), true},  // binary
        {"garbage\n", false},
        {"", false},
        {"0\n", false},
    };
    for (const auto& c : cases) {
        QFile f(dir.path() + "/LCK..ttyS0");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        const PortHolder h = lockFileHolder("/dev/ttyS0", {dir.path()});
        EXPECT_EQ(h.held, c.held) << c.content.toHex().toStdString();
        if (c.held) {
            EXPECT_EQ(h.pid, getpid());
        }
    }
}

// The binary form is read as binary even when its first byte is an ASCII digit (a process
// id such as 0x5930 begins with "0"): the holder is seen whatever its id.
TEST(PortLock, BinaryLockFileThatBeginsWithADigitIsHeld)
{
    // A live child whose id's low byte is a digit; ids come in turn, so one of 256 has it.
    pid_t holder = -1;
    for (int tries = 0; tries < 600 && holder < 0; ++tries) {
        const pid_t p = ::fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            ::pause();
            ::_exit(0);
        }
        if ((p & 0xff) >= '0' && (p & 0xff) <= '9') {
            holder = p;
        } else {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
    }
    ASSERT_GT(holder, 0);
    QTemporaryDir dir;
    QFile f(dir.path() + "/LCK..ttyS0");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const qint32 binary = holder;
    f.write(reinterpret_cast<const char*>(&binary), 4);
    f.close();
    const PortHolder h = lockFileHolder("/dev/ttyS0", {dir.path()});
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(h.held);
    EXPECT_EQ(h.pid, holder);
}

// Stop bits a POSIX line cannot do are refused with the reason; the item stays in the list.
TEST(PortFaults, OneAndAHalfStopBitsRefusedWithTheReason)
{
    PtyWindow p;
    ASSERT_TRUE(p.pty.ok());
    auto* combo6 = p.get<QComboBox>(ui::Combo6);
    EXPECT_GE(combo6->findText("1.5"), 0);
    combo6->setCurrentText("1.5");
    p.click(ui::Command1);
    EXPECT_FALSE(p.rw->port.isOpen());
    ASSERT_EQ(p.boxes().size(), 1);
    EXPECT_TRUE(p.boxes()[0].detail.contains("1.5"));
    EXPECT_GE(combo6->findText("1.5"), 0);
}

// The box's text stays as it is; the reason is its detail.
TEST(PortFaults, TheOpenErrorBoxSaysWhy)
{
    RealPortWindow rw({DeviceRecord{true, "gone (/dev/ttyWN404)", true, "/dev/ttyWN404"}});
    rw.window->form().get<QPushButton>(ui::Command1)->click();
    ASSERT_EQ(rw.dialogs.boxes.size(), 1);
    EXPECT_EQ(rw.dialogs.boxes[0].text, "串口 gone (/dev/ttyWN404) 不存在或被占用!");
    EXPECT_TRUE(rw.dialogs.boxes[0].detail.contains("不存在")) << rw.dialogs.boxes[0].detail.toStdString();
    EXPECT_TRUE(rw.dialogs.boxes[0].detail.contains("/dev/ttyWN404"));

    // Field faults name the field.
    WindowFixture f;
    f.make();
    f.w<QComboBox>(ui::Combo2)->setEditText("fast");
    f.openPort();
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(f.dialogs.boxes[0].detail.contains("波特率"));
}

// A device the user may not open: the hint names the device's group and the command. The
// check runs as an unprivileged user in a child process (root may open anything).
TEST(PortFaults, PermissionDeniedNamesTheGroupToJoin)
{
    const struct group* dialout = getgrnam("dialout");
    if (getuid() != 0 || !dialout)
        GTEST_SKIP() << "needs root to become another user, and a dialout group";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ReadGroup
                              | QFile::ReadOther | QFile::ExeOther);
    const QString device = dir.path() + "/ttyFORBIDDEN";
    {
        QFile f(device);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(chown(device.toLocal8Bit().constData(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(device.toLocal8Bit().constData(), 0660), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const QByteArray hint = permissionHint(device).toUtf8();
        (void)!write(fds[1], hint.constData(), hint.size());
        _exit(0);
    }
    close(fds[1]);
    QByteArray out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QString hint = QString::fromUtf8(out);
    EXPECT_TRUE(hint.contains("sudo usermod -aG dialout $USER")) << out.toStdString();
    EXPECT_TRUE(hint.contains("注销"));
    EXPECT_TRUE(permissionHint(device).isEmpty());  // root may
}

TEST(SendBoxLineEnds, EveryLineBreakBecomesCrLf)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"AT", "AT"},
        {"AT\nAT", "AT\r\nAT"},
        {"AT\r\nAT", "AT\r\nAT"},
        {"AT\rAT", "AT\r\nAT"},
        {"AT\n", "AT\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb"},
        {"a\r\rb", "a\r\n\r\nb"},
        {QString("a") + QChar(QChar::ParagraphSeparator) + "b", "a\r\nb"},
        {QString("a") + QChar(QChar::LineSeparator) + "b", "a\r\nb"},
        {"中\n文", "中\r\n文"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wireLineEnds(c.in), c.out) << c.in.toStdString();
}

// Enter in the send box goes out as CR LF from both send buttons; the announced length and
// the counter follow the bytes.
TEST(SendBoxLineEnds, EnterInTheSendBoxGoesOutAsCrLf)
{
    WindowFixture f;
    f.make();
    f.openPort();
    auto* box = f.w<QPlainTextEdit>(ui::Text23);
    box->clear();
    box->setFocus();
    QTest::keyClicks(box, "AT+GMR");
    QTest::keyClick(box, Qt::Key_Return);
    f.click(ui::Command85);
    EXPECT_EQ(f.port.written, "AT+GMR\r\n");

    box->setPlainText("AT\nAT");
    f.w<QLineEdit>(ui::Text22)->setText("0");
    f.port.written.clear();
    const quint64 before = f.window->console().sentBytes();
    f.click(ui::Command86);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.port.written.size() == 14 + 8; }, 2000));
    EXPECT_EQ(f.port.written, "AT+CIPSEND=6\r\nAT\r\nAT\r\n");
    EXPECT_EQ(f.window->console().sentBytes() - before, 22u);
}

// The data never goes out before the pause has passed.
TEST(PacketPause, NeverEarly)
{
    WindowFixture f;
    f.make();
    f.openPort();
    for (int pause : {20, 100, 250}) {
        f.w<QLineEdit>(ui::Text22)->setText(QString::number(pause));
        f.port.writes.clear();
        QElapsedTimer clock;
        f.click(ui::Command86);
        clock.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.port.writes.size() == 2; }, 3000));
        EXPECT_GE(clock.elapsed(), pause) << pause;
    }
}

// Without a display: --help and --version answer, anything else is one plain line and 1.
TEST(NoDisplay, HelpVersionAndOneLine)
{
    const QString program = QFileInfo(QStringLiteral(WN_SIM_BINARY)).absolutePath() + "/wn7330-console";
    ASSERT_TRUE(QFileInfo::exists(program));
    auto run = [&](const QStringList& args, const QString& display) {
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        proc.setProcessEnvironment(env);
        proc.start(program, args);
        proc.waitForFinished(20000);
        return std::make_tuple(proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1,
                               QString::fromUtf8(proc.readAllStandardOutput()),
                               QString::fromUtf8(proc.readAllStandardError()));
    };
    auto [helpCode, helpOut, helpErr] = run({"--help"}, {});
    EXPECT_EQ(helpCode, 0);
    EXPECT_TRUE(helpOut.contains("--simulate"));
    auto [versionCode, versionOut, versionErr] = run({"--version"}, {});
    EXPECT_EQ(versionCode, 0);
    EXPECT_TRUE(versionOut.contains("2.1"));

    for (const QString& display : {QString(), QString(":87")}) {
        auto [code, out, err] = run({}, display);
        EXPECT_EQ(code, 1) << display.toStdString();
        EXPECT_EQ(err.trimmed().count('\n'), 0) << err.toStdString();
        EXPECT_TRUE(err.contains("DISPLAY") || err.contains(display)) << err.toStdString();
        EXPECT_FALSE(err.contains("Reinstalling"));
    }
}
