// Remote-port benchmark: the window receiving the same feed from a local pseudo-terminal and
// from ser2net serving that pseudo-terminal as rfc2217:// on loopback, side by side.
//
//   wn7330-remote-bench [--seconds N] [--flood MB]
//
// 1. A paced feed of 92,160 B/s (921,600 baud's worth) for N seconds (default 20): the CPU time
//    of the window's thread per second of feed, local and remote, and their ratio; ser2net's own
//    CPU is shown beside it (it is the lab host's cost, not the console's).
// 2. A flood of MB megabytes (default 20) as fast as it goes over rfc2217://: throughput, and
//    whether the receive log holds exactly the feed.
// Needs ser2net (tools/setup.sh --test installs it).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "app/main_window.h"
#include "core/line_ends.h"
#include "fakes.h"
#include "form/names.h"
#include "logview/log_view.h"
#include "platform/code_page.h"
#include "platform/large_blocks.h"
#include "process_figures.h"
#include "remote/any_port.h"
#include "remote/remote_port.h"
#include "sim/stream.h"

using namespace wn;
using BenchClock = std::chrono::steady_clock;

namespace {

double threadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// utime + stime of another process, in seconds.
double processCpu(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

struct Pty {
    int master = -1, slave = -1;
    QString path;
    Pty()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        ::close(master);
        ::close(slave);
    }
};

// The feed written to the pty's master by a child process (its CPU is not the window's), at a
// fixed rate in one-millisecond pieces, or as fast as it goes (rate 0).
pid_t startWriter(int fd, const QByteArray& bytes, qint64 rate)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const char* p = bytes.constData();
    qsizetype off = 0;
    const auto start = BenchClock::now();
    for (qint64 ms = 1; off < bytes.size(); ++ms) {
        qsizetype due = bytes.size();
        if (rate > 0) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            due = std::min<qsizetype>(bytes.size(), rate * ms / 1000);
        }
        while (off < due) {
            const ssize_t w = ::write(fd, p + off, size_t(due - off));
            if (w > 0)
                off += w;
            else if (w < 0 && errno != EINTR && errno != EAGAIN)
                ::_exit(1);
        }
    }
    ::_exit(0);
}

struct Ser2net {
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
    bool start(const QString& device)
    {
        QString binary = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
        if (binary.isEmpty())
            binary = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin")});
        if (binary.isEmpty())
            return false;
        {
            QTcpServer s;
            s.listen(QHostAddress::LocalHost, 0);
            port = s.serverPort();
        }
        QFile config(dir.filePath(QStringLiteral("ser2net.yaml")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write("connection: &rfc\n  accepter: telnet(rfc2217),tcp,127.0.0.1," + QByteArray::number(port)
                     + "\n  connector: serialdev," + device.toUtf8() + ",921600n81,local\n");
        config.close();
        // The pty takes no DTR/RTS: the bench asks for none (the window leaves the lines alone).
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(binary, {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
        if (!process.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(100)) {
                probe.abort();
                bench::spin(200);
                return true;
            }
            bench::spin(50);
        }
        return false;
    }
    ~Ser2net()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

struct Window {
    test::FakePortEnumerator enumerator;
    test::RecordingDialogs dialogs;
    test::RecordingUrlOpener urls;
    test::FakePictureLoader pictures;
    QtSerialPort local;
    RemoteSerialPort remote;
    AnySerialPort port{local, remote};
    std::unique_ptr<MainWindow> window;
    Window()
    {
        Services s{&port, &enumerator, &dialogs, &urls, &pictures, QDir::tempPath() + QStringLiteral("/wn-none")};
        window = std::make_unique<MainWindow>(s);
        window->startUp();
    }
    bool open(const QString& name)
    {
        window->form().get<QComboBox>(ui::Combo2)->setEditText(QStringLiteral("921600"));
        window->form().get<QComboBox>(ui::Combo7)->setEditText(name);
        window->form().get<QPushButton>(ui::Command1)->click();
        if (!port.isOpen())
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(name), qPrintable(port.openFailureReason()));
        return port.isOpen();
    }
};

struct Figures {
    double seconds = 0, cpu = 0, serverCpu = 0;
    bool exact = false;
};

// The window reads the feed, from the pty itself or through ser2net.
Figures receive(const QByteArray& bytes, qint64 rate, bool remote)
{
    Pty pty;
    std::unique_ptr<Ser2net> server;
    if (remote) {
        server = std::make_unique<Ser2net>();
        if (!server->start(pty.path)) {
            std::fprintf(stderr, "ser2net did not start (tools/setup.sh --test installs it)\n");
            std::exit(1);
        }
    }
    Window win;
    if (!win.open(remote ? QStringLiteral("rfc2217://127.0.0.1:%1").arg(server->port) : pty.path))
        std::exit(1);
    Console& console = win.window->console();
    LogView* log = win.window->receiveLog();
    bench::spin(300);
    Figures f;
    const double server0 = server ? processCpu(server->process.processId()) : 0;
    const double cpu0 = threadCpu();
    const auto start = BenchClock::now();
    const pid_t writer = startWriter(pty.master, bytes, rate);
    while (console.receivedBytes() < quint64(bytes.size()) || log->pendingSize() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    f.seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
    f.cpu = threadCpu() - cpu0;
    f.serverCpu = server ? processCpu(server->process.processId()) - server0 : 0;
    ::waitpid(writer, nullptr, 0);
    f.exact = log->text() == normalizeLineEnds(decodeText(bytes)) && console.receivedBytes() == quint64(bytes.size());
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keepLargeBlocksApart();  // as the program starts (its main)
    QApplication app(argc, argv);
    applyDefaultFont();
    int seconds = 20;
    qint64 floodMb = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[++i].toInt();
        else if (args[i] == QLatin1String("--flood"))
            floodMb = args[++i].toLongLong();
    }
    constexpr qint64 kRate = 92'160;
    const QByteArray paced = simStreamFeed(kRate * seconds, true);
    std::printf("paced feed: %lld bytes at %lld B/s (%d s)\n", static_cast<long long>(paced.size()),
                static_cast<long long>(kRate), seconds);
    const Figures local = receive(paced, kRate, false);
    const Figures remote = receive(paced, kRate, true);
    std::printf("  %-22s %10s %14s %12s %8s\n", "", "seconds", "window CPU/s", "ser2net CPU", "exact");
    std::printf("  %-22s %10.2f %13.2f%% %12s %8s\n", "local pty", local.seconds, 100 * local.cpu / local.seconds, "-",
                local.exact ? "yes" : "NO");
    std::printf("  %-22s %10.2f %13.2f%% %11.2f%% %8s\n", "rfc2217:// (loopback)", remote.seconds,
                100 * remote.cpu / remote.seconds, 100 * remote.serverCpu / remote.seconds,
                remote.exact ? "yes" : "NO");
    std::printf("  window CPU, remote / local: %.2fx (target at most 1.2x)\n",
                local.cpu > 0 ? remote.cpu / local.cpu : 0.0);

    const QByteArray flood = simStreamFeed(floodMb * 1'000'000, true);
    const Figures f = receive(flood, 0, true);
    std::printf("flood over rfc2217://: %lld bytes in %.2f s (%.1f MB/s), window CPU %.2f s, ser2net CPU %.2f s, "
                "logged exactly: %s\n",
                static_cast<long long>(flood.size()), f.seconds, flood.size() / f.seconds / 1e6, f.cpu, f.serverCpu,
                f.exact ? "yes" : "NO");
    return local.exact && remote.exact && f.exact ? 0 : 1;
}
