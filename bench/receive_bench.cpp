// Receive-path benchmark. Drives the console's real receive path (QSerialPort on a
// pseudo-terminal, the receive log of a real main window, offscreen) and, in the same run, a
// plain C reader draining the same kind of pty, and prints per feed: throughput, its ratio to
// the C reader, the worst lateness of a 100 ms timer, peak memory per logged character and
// whether the log equals what was sent.
//
//   wn7330-receive-bench [--runs N] [--quick] [--no-paced]
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/log_view.h"
#include "app/main_window.h"
#include "console/receive_filter.h"
#include "fakes.h"
#include "sim/stream.h"

using namespace wn;
using Clock = std::chrono::steady_clock;

namespace {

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

// Writes the feed to the master side: as fast as the line takes it, or at a fixed rate.
void feed(int fd, const QByteArray& bytes, qint64 bytesPerSecond, Clock::time_point* end)
{
    const char* p = bytes.constData();
    qsizetype off = 0;
    const auto start = Clock::now();
    while (off < bytes.size()) {
        qsizetype n = bytes.size() - off;
        if (bytesPerSecond > 0) {
            // 10 ms steps on an absolute schedule.
            const qint64 step = bytesPerSecond / 100;
            const qint64 due = (off / step + 1);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (due - 1)));
            n = std::min<qsizetype>(n, step);
        }
        const ssize_t w = ::write(fd, p + off, n);
        if (w > 0)
            off += w;
        else if (w < 0 && errno != EINTR && errno != EAGAIN)
            break;
    }
    *end = Clock::now();
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The plain reader: read() on the slave until everything is there.
double plainReaderMBps(const QByteArray& bytes)
{
    Pty pty;
    Clock::time_point end;
    const auto start = Clock::now();
    std::thread writer(feed, pty.master, std::cref(bytes), 0, &end);
    std::vector<char> buf(1 << 16);
    qint64 got = 0;
    while (got < bytes.size()) {
        pollfd pfd{pty.slave, POLLIN, 0};
        if (::poll(&pfd, 1, 1000) <= 0)
            break;
        const ssize_t n = ::read(pty.slave, buf.data(), buf.size());
        if (n > 0)
            got += n;
    }
    const double s = seconds(Clock::now() - start);
    writer.join();
    return bytes.size() / s / 1e6;
}

long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0)
            return std::stol(line.substr(k.size()));
    return 0;
}

void resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Result {
    double mbps = 0, ratio = 0, lateMs = 0, bytesPerChar = 0, tailS = 0;
    bool exact = false;
};

struct Window {
    test::FakePortEnumerator enumerator;
    test::RecordingDialogs dialogs;
    test::RecordingUrlOpener urls;
    test::FakePictureLoader pictures;
    QtSerialPort port;
    std::unique_ptr<MainWindow> window;
    explicit Window(const QString& path)
    {
        Services s{&port, &enumerator, &dialogs, &urls, &pictures, QDir::tempPath() + "/wn-bench-none"};
        window = std::make_unique<MainWindow>(s);
        window->startUp();
        window->form().get<QComboBox>("Combo7")->setEditText(path);
    }
    void open() { window->form().get<QPushButton>("Command1")->click(); }
};

Result runConsole(const QByteArray& bytes, qint64 rate, double plainMBps)
{
    Pty pty;
    Window win(pty.path);
    win.open();
    if (!win.port.isOpen()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(pty.path));
        std::exit(1);
    }
    Console& console = win.window->console();
    LogView* log = win.window->receiveLog();
    spin(200);

    malloc_trim(0);
    resetPeak();
    const long baseKb = statusKb("VmRSS");

    // The 100 ms timer whose lateness shows how long the window stalls.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(100);
    QElapsedTimer sinceTick;
    qint64 worstLate = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        worstLate = std::max<qint64>(worstLate, sinceTick.restart() - 100);
    });
    sinceTick.start();
    probe.start();

    Clock::time_point feedEnd{};
    const auto start = Clock::now();
    std::thread writer(feed, pty.master, std::cref(bytes), rate, &feedEnd);
    while (console.receivedBytes() < quint64(bytes.size()) || log->pendingSize() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const auto done = Clock::now();
    writer.join();
    probe.stop();

    Result r;
    r.mbps = bytes.size() / seconds(done - start) / 1e6;
    r.ratio = plainMBps > 0 ? r.mbps / plainMBps : 0;
    r.lateMs = double(worstLate);
    r.tailS = seconds(done - feedEnd);
    // Peak before the check below, whose copies of the text are the benchmark's, not the log's.
    const long peakKb = statusKb("VmHWM");
    const QString shown = log->text();
    r.bytesPerChar = shown.isEmpty() ? 0 : (peakKb - baseKb) * 1024.0 / shown.size();
    r.exact = shown == normalizeLineEnds(decodeText(bytes));
    return r;
}

// CPU the window takes with the port open and nothing arriving, against the port closed.
std::pair<double, double> idleCpu()
{
    Pty pty;
    Window win(pty.path);
    spin(300);
    double c0 = cpuSeconds();
    spin(2000);
    const double closed = (cpuSeconds() - c0) / 2.0;
    win.open();
    spin(300);
    c0 = cpuSeconds();
    spin(2000);
    const double open = (cpuSeconds() - c0) / 2.0;
    return {closed, open};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyDefaultFont();
    int runs = 3;
    bool quick = false, paced = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (a == "--quick")
            quick = true;
        else if (a == "--no-paced")
            paced = false;
    }
    const qint64 lined = quick ? 2'000'000 : 20'000'000;
    const qint64 unbroken = quick ? 1'000'000 : 5'000'000;
    const int pacedSeconds = quick ? 5 : 60;
    const qint64 pacedRate = 92'160;

    struct Feed {
        const char* name;
        QByteArray bytes;
        qint64 rate;
    };
    std::vector<Feed> feeds = {
        {"lined, fast", simStreamFeed(lined, true), 0},
        {"no breaks, fast", simStreamFeed(unbroken, false), 0},
        {"no breaks, paced", simStreamFeed(pacedRate * pacedSeconds, false), pacedRate},
    };
    if (!paced)
        feeds.pop_back();

    std::printf("receive benchmark: %d run(s)%s\n", runs, quick ? ", quick sizes" : "");
    std::vector<std::vector<Result>> results(feeds.size());
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < feeds.size(); ++i) {
            const Feed& f = feeds[i];
            const double plain = f.rate ? 0 : plainReaderMBps(f.bytes);
            const Result r = runConsole(f.bytes, f.rate, plain);
            results[i].push_back(r);
            std::printf("run %d  %-17s %8.2f MB/s  plain reader %8.2f MB/s  ratio %.3f  worst lateness %4.0f ms  "
                        "%.2f bytes/char  done %.2f s after the feed  %s\n",
                        run + 1, f.name, r.mbps, plain, r.ratio, r.lateMs, r.bytesPerChar, r.tailS,
                        r.exact ? "exact" : "MISMATCH");
            std::fflush(stdout);
        }
    }
    std::printf("\nmedians of %d:\n", runs);
    for (size_t i = 0; i < feeds.size(); ++i) {
        auto pick = [&](auto field) {
            std::vector<double> v;
            for (const Result& r : results[i])
                v.push_back(field(r));
            return median(v);
        };
        const bool allExact =
            std::all_of(results[i].begin(), results[i].end(), [](const Result& r) { return r.exact; });
        std::printf("  %-17s %8.2f MB/s  ratio %.3f  worst lateness %4.0f ms  %.2f bytes/char  done %.2f s after "
                    "the feed  %s\n",
                    feeds[i].name, pick([](const Result& r) { return r.mbps; }),
                    pick([](const Result& r) { return r.ratio; }), pick([](const Result& r) { return r.lateMs; }),
                    pick([](const Result& r) { return r.bytesPerChar; }), pick([](const Result& r) { return r.tailS; }),
                    allExact ? "exact" : "MISMATCH");
    }
    const auto [closed, open] = idleCpu();
    std::printf("  idle CPU: %.2f%% with the port closed, %.2f%% with it open and nothing arriving\n", closed * 100,
                open * 100);
    return 0;
}
