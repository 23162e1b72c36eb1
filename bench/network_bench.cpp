// Network receive benchmark: the network data page of a real main window (offscreen) as a TCP
// server on loopback, fed by writers in child processes (so the CPU figures are the window's
// alone). Prints per part:
//
//   flood  16 MB of lined GBK text at full loopback speed: throughput, the worst lateness of a
//          100 ms timer on the window's thread (how long the window froze), the longest time the
//          writer found the socket not drained (a stall seen from outside), peak memory per
//          logged character, and whether the log holds exactly what was sent.
//   paced  92,160 B/s in pieces of one millisecond for S seconds: CPU seconds per 60 s.
//   idle   the page with a server listening and two clients connected, against the page on and
//          nothing open: CPU as a share of one core, and the difference.
//
// --external PID PORT feeds another program's TCP server on PORT the same flood, paced feed and
// idle clients in the same run and measures it from outside: its CPU (/proc/PID/stat), the
// writer's longest stall, throughput. Its log's completeness is for the caller to check
// (bench/side_by_side.sh).
//
//   wn7330-network-bench [--mb N] [--paced-seconds S] [--idle-seconds S] [--only flood|paced|idle]
//                        [--no-flood] [--external PID PORT]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/main_window.h"
#include "core/line_ends.h"
#include "fakes.h"
#include "form/names.h"
#include "logview/log_view.h"
#include "network/net_session.h"
#include "network/network_option.h"
#include "platform/large_blocks.h"
#include "process_figures.h"
#include "views/network_view.h"

using namespace wn;
using BenchClock = std::chrono::steady_clock;

namespace {

using bench::resetPeak;
using bench::spin;
using bench::statusKb;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// CPU seconds of another process so far (utime + stime of /proc/PID/stat).
double cpuOfPid(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
    std::istringstream rest(all.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int field = 3; field <= 15 && rest >> f; ++field) {
        if (field == 14)
            utime = std::stoull(f);
        if (field == 15)
            stime = std::stoull(f);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the writer saw: seconds from connect to the last byte written and the longest time
// the socket took nothing (the reader not reading).
struct WriterReport {
    double seconds = 0;
    double worstStallMs = 0;
    qint64 written = 0;
};

// Writes `bytes` to a TCP connection on `port` from a child process: as fast as the socket
// takes it (rate 0), or at `rate` bytes a second in pieces of one millisecond. The report comes
// back through a pipe.
struct ChildWriter {
    pid_t pid = -1;
    int pipeFd = -1;

    ChildWriter(quint16 port, const QByteArray& bytes, qint64 rate)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            std::exit(1);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            WriterReport r;
            const int fd = connectTo(port);
            if (fd >= 0) {
                const auto start = BenchClock::now();
                auto lastProgress = start;
                qsizetype off = 0;
                bool broken = false;
                for (qint64 ms = 1; off < bytes.size() && !broken; ++ms) {
                    qsizetype due = bytes.size();
                    if (rate > 0) {
                        std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
                        due = std::min<qsizetype>(bytes.size(), rate * ms / 1000);
                    }
                    while (off < due) {
                        pollfd p{fd, POLLOUT, 0};
                        ::poll(&p, 1, 1000);
                        const ssize_t w =
                            ::send(fd, bytes.constData() + off, size_t(due - off), MSG_DONTWAIT | MSG_NOSIGNAL);
                        const auto now = BenchClock::now();
                        if (w > 0) {
                            off += w;
                            r.worstStallMs = std::max(
                                r.worstStallMs, std::chrono::duration<double, std::milli>(now - lastProgress).count());
                            lastProgress = now;
                        } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
                            std::perror("writer: send");
                            broken = true;
                            break;
                        }
                    }
                    if (rate > 0)
                        lastProgress = BenchClock::now();  // paced: a stall is only time the socket refused
                }
                r.seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
                r.written = off;
                ::shutdown(fd, SHUT_WR);
                ::close(fd);
            } else {
                std::perror("writer: connect");
            }
            [[maybe_unused]] const ssize_t n = ::write(fds[1], &r, sizeof r);
            ::_exit(0);
        }
        ::close(fds[1]);
        pipeFd = fds[0];
    }
    WriterReport wait()
    {
        WriterReport r;
        [[maybe_unused]] const ssize_t n = ::read(pipeFd, &r, sizeof r);
        ::close(pipeFd);
        ::waitpid(pid, nullptr, 0);
        return r;
    }
};

// Lines of text with Chinese in them, as a module's peer might send, in the module's code page.
QByteArray linedGbk(qint64 total)
{
    const QByteArray line = encodeText(QStringLiteral("0123456789 网络数据 abcdefghijklmnopqrstuvwxyz\r\n"));
    QByteArray out;
    out.reserve(total + line.size());
    while (out.size() < total)
        out += line;
    out.truncate(total - total % line.size());
    return out;
}

struct Window {
    test::FakeSerialPort port;
    test::FakePortEnumerator enumerator;
    test::RecordingDialogs dialogs;
    test::RecordingUrlOpener urls;
    test::FakePictureLoader pictures;
    MemoryNetworkOption option;
    std::unique_ptr<MainWindow> window;
    quint16 portNo = 0;

    Window()
    {
        Services s{&port, &enumerator, &dialogs, &urls, &pictures, QStringLiteral("/nonexistent")};
        s.networkOption = &option;
        window = std::make_unique<MainWindow>(s);
        window->startUp();
        window->show();
        window->networkView()->setEnabled(true);
    }
    NetSession& session() { return *window->networkView()->session(); }
    LogView& log() { return *window->networkView()->receiveLog(); }
    bool listen()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        portNo = probe.serverPort();
        probe.close();
        auto& form = window->form();
        form.get<QLineEdit>(ui::Text16)->setText(QStringLiteral("127.0.0.1"));
        form.get<QLineEdit>(ui::Text17)->setText(QString::number(portNo));
        form.get<QPushButton>(ui::Command10)->click();
        return session().active();
    }
};

// The worst lateness of a 100 ms timer on this thread while it runs.
struct Lateness {
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer tick;
    Lateness()
    {
        clock.start();
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last - 100);
            last = now;
        });
        last = clock.elapsed();
        tick.start(100);
    }
};

int floodPart(qint64 mb)
{
    Window w;
    if (!w.listen()) {
        std::fprintf(stderr, "could not listen\n");
        return 1;
    }
    const QByteArray bytes = linedGbk(mb * 1024 * 1024);
    spin(300);
    w.log().flush();
    const qsizetype logBefore = w.log().text().size();
    const long baseKb = statusKb("VmRSS");
    resetPeak();
    Lateness late;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpuSeconds();
    ChildWriter writer(w.portNo, bytes, 0);
    while (w.session().receivedBytes() < quint64(bytes.size()) && clock.elapsed() < 300000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double secs = clock.elapsed() / 1000.0;
    // The screen catches up; what it holds then is what the user has.
    while (w.log().pendingSize() > 0)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    spin(300);
    const double cpu = cpuSeconds() - cpu0;
    const long peakKb = statusKb("VmHWM");
    const WriterReport wr = writer.wait();
    const QString text = w.log().text();
    const QString shown = text.mid(logBefore);
    const QString expected = normalizeLineEnds(decodeText(bytes));
    // The connection's own line comes first, then exactly the text.
    const qsizetype at = shown.indexOf(QStringLiteral("已连接]\n"));
    const QString body = at < 0 ? QString() : shown.mid(at + 5);
    const bool exact = body.startsWith(expected)
        && (body.size() == expected.size() || body.mid(expected.size()).startsWith(QLatin1Char('[')));
    std::printf("flood: %lld bytes in %.2f s: %.1f MB/s; worst timer lateness %lld ms; writer's longest stall "
                "%.0f ms; %.2f s CPU until shown; %.2f bytes of memory per logged character; log %s\n",
                static_cast<long long>(w.session().receivedBytes()), secs, w.session().receivedBytes() / secs / 1e6,
                static_cast<long long>(late.worst), wr.worstStallMs, cpu,
                (peakKb - baseKb) * 1024.0 / std::max<qsizetype>(1, shown.size()), exact ? "exact" : "NOT EXACT");
    std::fflush(stdout);
    return exact ? 0 : 2;
}

int paced(int seconds)
{
    constexpr qint64 kRate = 92'160;
    Window w;
    if (!w.listen())
        return 1;
    const QByteArray bytes = linedGbk(kRate * seconds);
    spin(300);
    const double cpu0 = cpuSeconds();
    ChildWriter writer(w.portNo, bytes, kRate);
    QElapsedTimer clock;
    clock.start();
    // The window's own loop, as in use: it sleeps between arrivals.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (w.session().receivedBytes() >= quint64(bytes.size()) || clock.elapsed() > seconds * 1000 + 30000)
            loop.quit();
    });
    check.start(500);
    loop.exec();
    spin(300);
    const double cpu = cpuSeconds() - cpu0;
    writer.wait();
    std::printf("paced: 92,160 B/s for %d s: %.2f s CPU (%.2f s per 60 s); %llu of %lld bytes\n", seconds, cpu,
                cpu * 60.0 / seconds, static_cast<unsigned long long>(w.session().receivedBytes()),
                static_cast<long long>(bytes.size()));
    std::fflush(stdout);
    return w.session().receivedBytes() == quint64(bytes.size()) ? 0 : 2;
}

int idle(int seconds)
{
    Window w;
    spin(500);
    auto measure = [seconds] {
        const double c0 = cpuSeconds();
        spin(seconds * 1000);
        return (cpuSeconds() - c0) / seconds * 100.0;  // % of one core
    };
    const double off = measure();
    if (!w.listen())
        return 1;
    // Two clients in a child process, connected and quiet.
    const pid_t child = ::fork();
    if (child == 0) {
        const int a = connectTo(w.portNo), b = connectTo(w.portNo);
        ::pause();
        ::close(a);
        ::close(b);
        ::_exit(0);
    }
    QElapsedTimer clock;
    clock.start();
    while (w.session().peers().size() < 2 && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    spin(500);
    const double on = measure();
    const int peers = int(w.session().peers().size());
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    std::printf("idle: page on, nothing open %.4f %% of a core; server listening with %d clients %.4f %%; "
                "difference %+.4f %%\n",
                off, peers, on, on - off);
    std::fflush(stdout);
    return peers == 2 ? 0 : 2;
}

// Another program's TCP server on `port` (process `pid`) fed the same flood, measured from
// outside.
int external(pid_t pid, quint16 port, qint64 mb)
{
    const QByteArray bytes = linedGbk(mb * 1024 * 1024);
    const double cpu0 = cpuOfPid(pid);
    if (cpu0 < 0) {
        std::fprintf(stderr, "no process %d\n", int(pid));
        return 1;
    }
    ChildWriter writer(quint16(port), bytes, 0);
    const WriterReport wr = writer.wait();
    // Its CPU until it has settled (what it does with the data after the last byte counts too).
    double cpu = cpuOfPid(pid) - cpu0, last = -1;
    for (int i = 0; i < 600 && cpu != last; ++i) {
        last = cpu;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cpu = cpuOfPid(pid) - cpu0;
    }
    std::printf("external pid %d: %lld bytes written in %.2f s: %.1f MB/s; writer's longest stall %.0f ms; "
                "%.2f s CPU until settled\n",
                int(pid), static_cast<long long>(wr.written), wr.seconds, wr.written / std::max(1e-9, wr.seconds) / 1e6,
                wr.worstStallMs, cpu);
    std::fflush(stdout);
    return wr.written == bytes.size() ? 0 : 2;
}

// The same paced feed and idle clients for the other program, its CPU from outside.
void externalPacedAndIdle(pid_t pid, quint16 port, int pacedSeconds, int idleSeconds)
{
    if (pacedSeconds > 0) {
        constexpr qint64 kRate = 92'160;
        const double cpu0 = cpuOfPid(pid);
        ChildWriter writer(port, linedGbk(kRate * pacedSeconds), kRate);
        const WriterReport wr = writer.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double cpu = cpuOfPid(pid) - cpu0;
        std::printf("external paced: 92,160 B/s for %d s: %.2f s CPU (%.2f s per 60 s); %lld bytes written\n",
                    pacedSeconds, cpu, cpu * 60.0 / pacedSeconds, static_cast<long long>(wr.written));
    }
    if (idleSeconds > 0) {
        auto measure = [pid, idleSeconds] {
            const double c0 = cpuOfPid(pid);
            std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
            return (cpuOfPid(pid) - c0) / idleSeconds * 100.0;
        };
        const double alone = measure();
        const int a = connectTo(port), b = connectTo(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double withClients = measure();
        ::close(a);
        ::close(b);
        std::printf("external idle: server listening %.4f %% of a core; with 2 clients %.4f %%; difference %+.4f %%\n",
                    alone, withClients, withClients - alone);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    keepLargeBlocksApart();  // as the program starts (its main)
    QApplication app(argc, argv);
    qint64 mb = 16;
    int pacedSeconds = 60, idleSeconds = 20;
    QByteArray only;
    bool flood = true;
    pid_t extPid = 0;
    quint16 extPort = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--mb" && i + 1 < argc)
            mb = QByteArray(argv[++i]).toLongLong();
        else if (a == "--paced-seconds" && i + 1 < argc)
            pacedSeconds = QByteArray(argv[++i]).toInt();
        else if (a == "--idle-seconds" && i + 1 < argc)
            idleSeconds = QByteArray(argv[++i]).toInt();
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--no-flood")
            flood = false;
        else if (a == "--external" && i + 2 < argc) {
            extPid = pid_t(QByteArray(argv[++i]).toInt());
            extPort = quint16(QByteArray(argv[++i]).toUInt());
        }
    }
    int rc = 0;
    if (flood && (only.isEmpty() || only == "flood"))
        rc |= floodPart(mb);
    if (extPid > 0) {
        if (flood)
            rc |= external(extPid, extPort, mb);
        externalPacedAndIdle(extPid, extPort, only.isEmpty() || only == "paced" ? pacedSeconds : 0,
                             only.isEmpty() || only == "idle" ? idleSeconds : 0);
    }
    if ((only.isEmpty() || only == "paced") && pacedSeconds > 0)
        rc |= paced(pacedSeconds);
    if ((only.isEmpty() || only == "idle") && idleSeconds > 0)
        rc |= idle(idleSeconds);
    return rc;
}
