// Receive-path benchmark. Drives the console's real receive path (QSerialPort on a
// pseudo-terminal, the receive log of a real main window) and, in the same run, a plain C reader
// (poll and read on the same kind of pty, nothing else), and prints per feed: throughput and its
// ratio to the plain reader, program CPU seconds (getrusage) of both, the worst lateness of a
// 100 ms timer, memory per logged character (the growth from a tenth of the feed on) and whether
// the log equals what was sent.
//
// The feeds carry blanks everywhere (both ends of every line, between words), so "exact" means
// every character arrived, blanks included. Writers run in child processes, so the CPU figures
// are the reader's alone. Paced feeds write small pieces every millisecond, as a USB serial
// adapter delivers them; the plain reader then reads its own paced copy at the same time. The
// last feed is a 3,000,000-baud adapter at full speed (300,000 B/s, the port opened at 3 Mbaud).
//
//   wn7330-receive-bench [--runs N] [--quick] [--paced-seconds S] [--only WORD] [--no-idle] [--cap]
//                        [--profile] [--frames] [--frames-held] [--frames-line] [--frames-steps ROUNDS STEPS]
//                        [--timeline]
//                        [--answer-times] [--record]
//
// --timeline runs each 92,160 B/s feed with the timeline window opened and closed in turns, and
// reports the CPU per minute of the closed and of the open slices side by side: both see the same
// machine at nearly the same moments, where two feeds one after the other see it a minute apart.
// The window is made and shown once before the feed; the feed's first slice is not counted (the
// log is still young); then slices of 2.5 s go closed, open, open, closed, closed, open... so
// that a load rising or falling steadily weighs on both halves alike, and the half second after
// each turn (the window painted whole, or hidden) is left out of both.
// --answer-times runs each paced feed three times side by side: as the program runs (answer
// times on, nothing waiting), with the answer times' view removed, and with a command waiting
// for its answer all through the feed (the port then reads every arrival at once).
// --record runs each paced feed again right after it with a recording running.
//
// WN_BENCH_STOP=Timer2,Timer4 stops those timers of the window during the feeds (what a timer's
// ticks cost under load).
//
// --frames measures one step of the receive log alone, without a port: the text of 200 ms at
// 92,160 B/s moved into the box and painted, as CPU milliseconds per step (median of rounds).
// --frames-held does the same with the view held (paged up from the end, as a user reading);
// --frames-line with steps of one line each (a module's answers, a line at a time).
//
// --profile adds, per feed, where the main thread's CPU went: each event the application
// delivers is charged (thread CPU time) to its receiver and kind (a paint of the receive log, a
// tick of Timer2, a wake-up of the port), nested deliveries subtracted from the outer one.
//
// Offscreen by default; with QT_QPA_PLATFORM=xcb and a DISPLAY it paints to a real X server.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMetaEnum>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/main_window.h"
#include "core/line_ends.h"
#include "core/receive_filter.h"
#include "fakes.h"
#include "form/names.h"
#include "logview/log_view.h"
#include "platform/large_blocks.h"
#include "process_figures.h"
#include "sim/stream.h"
#include "views/script_tools.h"
#include "views/script_window.h"
#include "views/timeline_window.h"

using namespace wn;
using BenchClock = std::chrono::steady_clock;

namespace {

using bench::resetPeak;
using bench::spin;
using bench::statusKb;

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

// Charges the main thread's CPU time to what each delivered event was for (see --profile).
class ProfilingApp : public QApplication {
public:
    using QApplication::QApplication;
    bool profiling = false;
    struct Cost {
        double s = 0;
        long n = 0;
    };
    std::map<std::string, Cost> costs;
    // With slices (--timeline): the same per slice kind, counted slices only, and their seconds.
    int slice = -1;  // -1: outside a counted slice; else 0 (off) or 1 (on)
    std::map<std::string, Cost> sliceCosts[2];
    double sliceOutside[2] = {0, 0};

    bool notify(QObject* receiver, QEvent* e) override
    {
        if (!profiling || QThread::currentThread() != thread())
            return QApplication::notify(receiver, e);
        // Before the delivery: the receiver may be gone after it.
        const std::string what = describe(receiver, e);
        const double t0 = threadCpu();
        const double inner0 = nested_;
        const bool r = QApplication::notify(receiver, e);
        const double spent = threadCpu() - t0;
        const double inner = nested_ - inner0;
        Cost& c = costs[what];
        c.s += spent - inner;
        ++c.n;
        if (slice >= 0) {
            Cost& sc = sliceCosts[slice][what];
            sc.s += spent - inner;
            ++sc.n;
        }
        nested_ = inner0 + spent;
        return r;
    }
    void reset()
    {
        costs.clear();
        sliceCosts[0].clear();
        sliceCosts[1].clear();
        nested_ = 0;
    }
    // Where the slices with the thing on spent more than those with it off, per second of each
    // (the main thread's CPU, event by event; `cpu` and `secs`: the main thread's CPU and the
    // seconds counted in each kind).
    void printSliceDifference(const double cpu[2], const double secs[2]) const
    {
        if (secs[0] <= 0 || secs[1] <= 0)
            return;
        std::map<std::string, double> diff;
        double charged[2] = {0, 0};
        for (int k = 0; k < 2; ++k)
            for (const auto& [what, c] : sliceCosts[k]) {
                diff[what] += (k ? 1 : -1) * c.s / secs[k] * 60;
                charged[k] += c.s;
            }
        std::vector<std::pair<double, std::string>> rows;
        for (const auto& [what, d] : diff)
            rows.emplace_back(d, what);
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return std::abs(a.first) > std::abs(b.first); });
        std::printf("    the main thread, on - off, s per minute: all %+.3f (%.3f - %.3f); outside any event %+.3f\n",
                    cpu[1] / secs[1] * 60 - cpu[0] / secs[0] * 60, cpu[1] / secs[1] * 60, cpu[0] / secs[0] * 60,
                    (cpu[1] - charged[1]) / secs[1] * 60 - (cpu[0] - charged[0]) / secs[0] * 60);
        for (size_t i = 0; i < rows.size() && i < 15 && std::abs(rows[i].first) >= 0.001; ++i)
            std::printf("      %+7.3f  %s\n", rows[i].first, rows[i].second.c_str());
    }
    void print(double total) const
    {
        std::vector<std::pair<double, std::string>> rows;
        double charged = 0;
        for (const auto& [k, c] : costs) {
            rows.emplace_back(c.s, k + " x" + std::to_string(c.n));
            charged += c.s;
        }
        std::sort(rows.rbegin(), rows.rend());
        std::printf("    where the main thread's CPU went (of %.2f s in all; outside any event %.2f s):\n", total,
                    total - charged);
        for (size_t i = 0; i < rows.size() && i < 40 && rows[i].first >= 0.001; ++i)
            std::printf("      %6.3f s  %s\n", rows[i].first, rows[i].second.c_str());
    }

private:
    double nested_ = 0;

public:
    static double threadCpu()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec + ts.tv_nsec / 1e9;
    }

private:
    static std::string describe(QObject* o, QEvent* e)
    {
        // The toolkit's own parts (a scroll area's viewport) are told by what they belong to.
        const auto anonymous = [](QObject* x) {
            return x->objectName().isEmpty() || x->objectName().startsWith(QLatin1String("qt_"));
        };
        QObject* named = o;
        while (named && anonymous(named) && named->parent())
            named = named->parent();
        QString who = QString::fromLatin1(o->metaObject()->className());
        if (o->parent() && o->objectName().isEmpty())
            who += QString::fromLatin1(" of ") + o->parent()->metaObject()->className();
        if (auto* n = qobject_cast<QSocketNotifier*>(o))
            who += n->type() == QSocketNotifier::Read ? " (read)" : " (write)";
        if (named && named != o)
            who += " in " + named->objectName();
        else if (!o->objectName().isEmpty())
            who += " " + o->objectName();
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(e->type());
        return who.toStdString() + " " + (type ? type : std::to_string(int(e->type())).c_str());
    }
};

ProfilingApp* profiler()
{
    return static_cast<ProfilingApp*>(QCoreApplication::instance());
}

double seconds(BenchClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double cpuOf(const rusage& u)
{
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The main thread's sleeps so far (each ends with a wake): its voluntary context switches.
long mainWakes()
{
    QFile f(QStringLiteral("/proc/thread-self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLong();
    return 0;
}

long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuOf(u);
}

// Writes the feed to fd: as fast as the line takes it (rate 0), or at a fixed rate in pieces of
// one millisecond's worth on an absolute schedule.
void feed(int fd, const QByteArray& bytes, qint64 rate)
{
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
            const ssize_t w = ::write(fd, p + off, due - off);
            if (w > 0)
                off += w;
            else if (w < 0 && errno != EINTR && errno != EAGAIN)
                return;
        }
    }
}

// A writer in a child process, so its CPU is not the reader's. Reports when it finished.
struct Writer {
    pid_t pid = -1;
    int done = -1;  // read end of a pipe that carries the finishing time
    Writer(int fd, const QByteArray& bytes, qint64 rate)
    {
        int p[2];
        if (::pipe(p) != 0)
            std::exit(1);
        pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            feed(fd, bytes, rate);
            const qint64 end = BenchClock::now().time_since_epoch().count();
            [[maybe_unused]] ssize_t w = ::write(p[1], &end, sizeof end);
            ::_exit(0);
        }
        ::close(p[1]);
        done = p[0];
    }
    BenchClock::time_point finish()
    {
        qint64 end = 0;
        [[maybe_unused]] ssize_t r = ::read(done, &end, sizeof end);
        ::close(done);
        ::waitpid(pid, nullptr, 0);
        return BenchClock::time_point(BenchClock::duration(end));
    }
};

// The plain reader: poll() and read() on the slave until everything is there, in a child
// process of its own (CPU from wait4), with its own writer.
struct PlainReader {
    pid_t pid = -1;
    int out = -1;
    Pty pty;
    std::unique_ptr<Writer> writer;
    qsizetype size = 0;
    explicit PlainReader(const QByteArray& bytes, qint64 rate) : size(bytes.size())
    {
        int p[2];
        if (::pipe(p) != 0)
            std::exit(1);
        std::vector<char> buf(1 << 16);  // before the fork: the child does not allocate
        const auto start = BenchClock::now();
        pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            qint64 got = 0;
            while (got < size) {
                pollfd pfd{pty.slave, POLLIN, 0};
                if (::poll(&pfd, 1, 5000) <= 0)
                    break;
                const ssize_t n = ::read(pty.slave, buf.data(), buf.size());
                if (n > 0)
                    got += n;
            }
            const double s = seconds(BenchClock::now() - start);
            [[maybe_unused]] ssize_t w = ::write(p[1], &s, sizeof s);
            ::_exit(got == size ? 0 : 1);
        }
        ::close(p[1]);
        out = p[0];
        writer = std::make_unique<Writer>(pty.master, bytes, rate);
    }
    // Seconds from start to the last byte, and the reader's CPU seconds.
    std::pair<double, double> wait()
    {
        double s = 0;
        [[maybe_unused]] ssize_t r = ::read(out, &s, sizeof s);
        ::close(out);
        rusage u{};
        int status = 0;
        ::wait4(pid, &status, 0, &u);
        writer->finish();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "plain reader did not get everything\n");
        return {s, cpuOf(u)};
    }
};

struct Window {
    test::FakePortEnumerator enumerator;
    test::RecordingDialogs dialogs;
    test::RecordingUrlOpener urls;
    QtPictureLoader pictures;
    QtSerialPort port;
    std::unique_ptr<MainWindow> window;
    explicit Window(const QString& path)
    {
        // As the program runs: the skin and the pictures beside it (the build directory).
        Services s{&port, &enumerator, &dialogs,
                   &urls, &pictures,   QDir(QCoreApplication::applicationDirPath() + "/..").canonicalPath()};
        window = std::make_unique<MainWindow>(s);
        window->startUp();
        window->form().get<QComboBox>(ui::Combo7)->setEditText(path);
    }
    void open()
    {
        window->form().get<QPushButton>(ui::Command1)->click();
        if (!port.isOpen()) {
            std::fprintf(stderr, "cannot open the pty\n");
            std::exit(1);
        }
    }
};

// The answer times during a feed (--answer-times): as the program runs, removed, or waiting.
enum class AnswerTimesMode { AsRun, Off, Waiting };
AnswerTimesMode answerTimesMode = AnswerTimesMode::AsRun;

void applyAnswerTimesMode(MainWindow& window)
{
    if (answerTimesMode == AnswerTimesMode::Off)
        delete window.findChild<QObject*>(QStringLiteral("AnswerTimesView"));
    else if (answerTimesMode == AnswerTimesMode::Waiting)
        window.console().SendCommandLine(QStringLiteral("AT+CWJAP?"));
}

struct Result {
    double mbps = 0, plainMBps = 0, cpu = 0, plainCpu = 0, lateMs = 0, bytesPerChar = 0, tailS = 0;
    bool exact = false;
    // With a feature turned on and off in slices: CPU seconds and seconds of each half (off, on).
    double sliceCpu[2] = {0, 0}, sliceS[2] = {0, 0}, sliceFaults[2] = {0, 0}, sliceMainCpu[2] = {0, 0},
           sliceWakes[2] = {0, 0};
    std::vector<double> sliceRates[2];  // CPU seconds a second, each slice
};

// What is turned on and off in slices during a feed (--timeline: the timeline window, shown).
std::function<void(MainWindow&, bool on)> g_toggle;
constexpr int kSliceMs = 2500;
constexpr int kSettleMs = 500;

// --record: the script window records the session (a command sent, then the feed as its answer).
void startRecording(MainWindow& window)
{
    window.findChild<ScriptTools*>(QStringLiteral("ScriptTools"))->scriptWindow()->startRecording();
    window.console().SendCommandLine(QStringLiteral("AT"));
}

// The console reads the feed; for a paced feed the plain reader reads its own copy meanwhile.
Result runConsole(const QByteArray& bytes, qint64 rate, qint32 baud = 0, bool record = false)
{
    Result r;
    if (rate == 0) {
        // At full speed the two would fight for the cores: the plain reader goes first.
        PlainReader plain(bytes, 0);
        const auto [s, cpu] = plain.wait();
        r.plainMBps = bytes.size() / s / 1e6;
        r.plainCpu = cpu;
    }
    Pty pty;
    Window win(pty.path);
    if (baud > 0)
        win.window->form().get<QComboBox>(ui::Combo2)->setEditText(QString::number(baud));
    win.open();
    if (g_toggle) {
        g_toggle(*win.window, true);
        spin(200);
        g_toggle(*win.window, false);
    }
    if (record)
        startRecording(*win.window);
    Console& console = win.window->console();
    LogView* log = win.window->receiveLog();
    for (const QString& n : qEnvironmentVariable("WN_BENCH_STOP").split(',', Qt::SkipEmptyParts))
        win.window->timer(n)->stop();
    applyAnswerTimesMode(*win.window);
    spin(300);
    malloc_trim(0);
    // Memory per character is the growth from a base taken once a tenth of the feed has come:
    // the first steps touch heap pages again that the trim above gave back, as many or as few as
    // the heap's layout after start-up makes them, which is no cost of the log. Characters are the
    // box's (a fold counts as one) and the queue's.
    long baseKb = 0;
    qsizetype baseChars = -1;
    const auto logChars = [log] { return log->edit()->document()->characterCount() + log->pendingSize(); };

    // The 100 ms timer whose lateness shows how long the window stalls.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(100);
    QElapsedTimer sinceTick;
    qint64 worstLate = 0;
    QObject::connect(&probe, &QTimer::timeout,
                     [&] { worstLate = std::max<qint64>(worstLate, sinceTick.restart() - 100); });
    sinceTick.start();
    probe.start();

    std::unique_ptr<PlainReader> plain;
    if (rate > 0)
        plain = std::make_unique<PlainReader>(bytes, rate);
    profiler()->reset();
    const double cpu0 = cpuSeconds();
    const auto start = BenchClock::now();
    bool sliceOn = false;
    qint64 slice = -1;  // -1: the first slice, not counted
    bool counting = true;  // false while the window settles after a turn
    auto settled = start;
    double sliceCpu0 = cpu0;
    long faults0 = minorFaults();
    auto sliceStart = start;
    double sliceMain0 = ProfilingApp::threadCpu();
    long wakes0 = mainWakes();
    const auto startSlice = [&](BenchClock::time_point now) {
        sliceMain0 = ProfilingApp::threadCpu();
        wakes0 = mainWakes();
        profiler()->slice = slice >= 0 ? int(sliceOn) : -1;
        sliceCpu0 = cpuSeconds();
        faults0 = minorFaults();
        sliceStart = now;
    };
    const auto endSlice = [&] {
        const double c = cpuSeconds();
        const long faults = minorFaults();
        const auto now = BenchClock::now();
        if (slice >= 0 && counting) {
            r.sliceCpu[sliceOn] += c - sliceCpu0;
            r.sliceS[sliceOn] += seconds(now - sliceStart);
            r.sliceFaults[sliceOn] += double(faults - faults0);
            r.sliceRates[sliceOn].push_back((c - sliceCpu0) / seconds(now - sliceStart));
            r.sliceMainCpu[sliceOn] += ProfilingApp::threadCpu() - sliceMain0;
            r.sliceWakes[sliceOn] += double(mainWakes() - wakes0);
        }
    };
    Writer writer(pty.master, bytes, rate);
    while (console.receivedBytes() < quint64(bytes.size()) || log->pendingSize() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const auto now = BenchClock::now();
        if (g_toggle && !counting && now >= settled) {
            counting = true;
            startSlice(now);
        } else if (g_toggle && counting && now - sliceStart >= std::chrono::milliseconds(kSliceMs)) {
            endSlice();
            ++slice;
            const bool on = (slice + 1) / 2 % 2 == 1;
            if (on != sliceOn) {
                // Opening the window paints it whole, closing it hides it: once for each turn,
                // not what an open window costs while it stays open. Not counted.
                profiler()->slice = -1;
                g_toggle(*win.window, on);
                counting = false;
                settled = now + std::chrono::milliseconds(kSettleMs);
            } else {
                startSlice(now);
            }
            sliceOn = on;
        }
        if (baseChars < 0 && console.receivedBytes() >= quint64(bytes.size() / 10)) {
            baseChars = logChars();
            resetPeak();
            baseKb = statusKb("VmRSS");
        }
    }
    const auto done = BenchClock::now();
    r.cpu = cpuSeconds() - cpu0;
    if (g_toggle)
        endSlice();
    profiler()->slice = -1;
    if (profiler()->profiling) {
        profiler()->print(r.cpu);
        if (g_toggle)
            profiler()->printSliceDifference(r.sliceMainCpu, r.sliceS);
    }
    const auto feedEnd = writer.finish();
    probe.stop();
    if (plain) {
        const auto [s, cpu] = plain->wait();
        r.plainMBps = bytes.size() / s / 1e6;
        r.plainCpu = cpu;
    }

    r.mbps = bytes.size() / seconds(done - start) / 1e6;
    r.lateMs = double(worstLate);
    r.tailS = std::max(0.0, seconds(done - feedEnd));
    // Peak before the check below, whose copies of the text are the benchmark's, not the log's.
    const long peakKb = statusKb("VmHWM");
    const qsizetype grownChars = logChars() - baseChars;
    r.bytesPerChar = baseChars < 0 || grownChars <= 0 ? 0 : (peakKb - baseKb) * 1024.0 / grownChars;
    const QString shown = log->text();
    r.exact = shown == normalizeLineEnds(decodeText(bytes));
    return r;
}

// CPU per second of the window idle: port closed, port open (the window's timers run only when
// there is something to do; bench/idle_bench.sh measures the built program from outside).
std::vector<std::pair<std::string, double>> idleCpu(int ms)
{
    Pty pty;
    Window win(pty.path);
    spin(500);
    auto measure = [ms] {
        const double c0 = cpuSeconds();
        spin(ms);
        return (cpuSeconds() - c0) * 1000.0 / ms;
    };
    std::vector<std::pair<std::string, double>> out;
    out.emplace_back("port closed", measure());
    win.open();
    spin(300);
    out.emplace_back("port open", measure());
    return out;
}

// Feeds far more than the log keeps and samples the memory: the level at the cap, and that it
// stays there.
void capRun()
{
    const qint64 total = 150'000'000;
    const QByteArray bytes = simStreamFeed(total, true);
    Pty pty;
    Window win(pty.path);
    win.open();
    Console& console = win.window->console();
    LogView* log = win.window->receiveLog();
    spin(300);
    malloc_trim(0);
    const long baseKb = statusKb("VmRSS");
    Writer writer(pty.master, bytes, 0);
    QElapsedTimer clock;
    clock.start();
    qint64 nextSample = 0;
    long firstAtCap = 0, maxAfter = 0;
    std::printf("memory to the log's cap (lined, fast, %lld MB):\n", total / 1'000'000);
    while (console.receivedBytes() < quint64(bytes.size()) || log->pendingSize() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (clock.elapsed() >= nextSample) {
            nextSample = clock.elapsed() + 500;
            const long kb = statusKb("VmRSS") - baseKb;
            const qsizetype chars = log->edit()->document()->characterCount();
            if (chars >= LogView::kDefaultCapacity - LogView::kDefaultDrop) {
                if (!firstAtCap)
                    firstAtCap = kb;
                maxAfter = std::max(maxAfter, kb);
            }
            std::printf("  %6.1f MB read  %9lld characters kept  RSS +%6.1f MB\n", console.receivedBytes() / 1e6,
                        static_cast<long long>(chars), kb / 1024.0);
            std::fflush(stdout);
        }
    }
    writer.finish();
    const QString shown = log->text();
    const QString whole = normalizeLineEnds(decodeText(bytes));
    std::printf("  at the cap: RSS +%.1f MB first, at most +%.1f MB after; %lld characters kept; log is the tail of "
                "the feed: %s\n",
                firstAtCap / 1024.0, maxAfter / 1024.0, static_cast<long long>(shown.size()),
                whole.endsWith(shown) ? "exact" : "MISMATCH");
}

double median(std::vector<double> v);

// The timeline alone, without a window or a port: the rows it makes of 20 s of the lined paced
// feed, read as the console reads it (20 ms at a time), CPU per row and per second of feed.
void timelineRowsRun(int rounds)
{
    const qint64 rate = 92'160;
    const QByteArray bytes = simStreamFeed(rate * 20, true);
    const qsizetype piece = rate / 50;
    std::vector<double> perRow;
    std::size_t rows = 0;
    for (int r = 0; r < rounds; ++r) {
        Timeline t;
        const double c0 = threadCpuSeconds();
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            t.uartReceived(at / (rate / 1000), bytes.mid(at, piece));
        const double cpu = threadCpuSeconds() - c0;
        rows = t.rows().size();
        perRow.push_back(cpu * 1e6 / double(rows));
    }
    std::sort(perRow.begin(), perRow.end());
    std::printf("the timeline alone, lined paced feed: %zu rows in 20 s, %.2f us CPU a row (median of %d; best %.2f), "
                "about %.2f ms a second of feed\n",
                rows, median(perRow), rounds, perRow.front(), median(perRow) * double(rows) / 20 / 1000);
}

// Steps of the receive log; a function of its own so an instruction counter can count it alone
// (valgrind --tool=callgrind --toggle-collect='*stepRound*').
Q_NEVER_INLINE void stepRound(LogView* log, const QString& text, qsizetype step, qsizetype& at, int steps)
{
    for (int i = 0; i < steps; ++i) {
        if (at + step > text.size())
            at = 0;
        log->append(text.mid(at, step));
        at += step;
        log->flush();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
}

// The cost of one step of the receive log: text in, layout, paint. Held: the user has paged up
// to read, and the steps go in below the view.
void frameRun(const QByteArray& bytes, qint64 stepBytes, int rounds, int steps, bool held)
{
    Pty pty;
    Window win(pty.path);
    LogView* log = win.window->receiveLog();
    const QString text = decodeText(bytes);
    const qsizetype step = stepBytes * text.size() / bytes.size();
    spin(300);
    std::vector<double> perStep;
    qsizetype at = 0;
    if (held) {
        log->append(text.mid(0, step * 4));
        log->flush();
        at = step * 4;
        spin(100);
        log->edit()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        spin(100);
    }
    for (int r = 0; r < rounds; ++r) {
        const double c0 = threadCpuSeconds();
        stepRound(log, text, step, at, steps);
        perStep.push_back((threadCpuSeconds() - c0) * 1000.0 / steps);
    }
    std::sort(perStep.begin(), perStep.end());
    std::printf("  one step of the receive log (%lld bytes%s): %.2f ms CPU (median of %d rounds of %d; best %.2f, "
                "worst %.2f)\n",
                static_cast<long long>(stepBytes), held ? ", view held" : "", median(perStep), rounds, steps,
                perStep.front(), perStep.back());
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
    // As the program starts (its main).
    keepLargeBlocksApart();
    ProfilingApp app(argc, argv);
    applyDefaultFont();
    int runs = 3, pacedSeconds = 60;
    bool quick = false, idle = true, cap = false, frames = false, timeline = false, answerTimes = false, record = false;
    int frameRounds = 9, frameSteps = 40;
    bool framesHeld = false;
    qint64 frameBytes = 92'160 / 5;
    QByteArray only;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (a == "--paced-seconds" && i + 1 < argc)
            pacedSeconds = std::max(0, atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--quick")
            quick = true;
        else if (a == "--no-idle")
            idle = false;
        else if (a == "--cap")
            cap = true;
        else if (a == "--frames")
            frames = true;
        else if (a == "--frames-held") {
            frames = true;
            framesHeld = true;
        } else if (a == "--frames-line") {
            frames = true;
            frameBytes = kSimStreamLineLength;
        } else if (a == "--frames-steps" && i + 2 < argc) {
            frames = true;
            frameRounds = std::max(1, atoi(argv[++i]));
            frameSteps = std::max(1, atoi(argv[++i]));
        } else if (a == "--profile")
            app.profiling = true;
        else if (a == "--timeline")
            timeline = true;
        else if (a == "--answer-times")
            answerTimes = true;
        else if (a == "--record")
            record = true;
    }
    if (cap) {
        capRun();
        return 0;
    }
    if (timeline)
        timelineRowsRun(7);
    if (frames) {
        std::printf("receive log steps, %s:\n", qPrintable(QGuiApplication::platformName()));
        // Fewer steps under an instruction counter: --frames-steps ROUNDS STEPS.
        if (only.isEmpty() || QByteArray("lined").contains(only))
            frameRun(simStreamFeed(4'000'000, true), frameBytes, frameRounds, frameSteps, framesHeld);
        if (only.isEmpty() || QByteArray("no breaks").contains(only))
            frameRun(simStreamFeed(4'000'000, false), frameBytes, frameRounds, frameSteps, framesHeld);
        return 0;
    }
    const qint64 lined = quick ? 2'000'000 : 20'000'000;
    const qint64 unbroken = quick ? 1'000'000 : 5'000'000;
    if (quick)
        pacedSeconds = std::min(pacedSeconds, 5);
    const qint64 pacedRate = 92'160;

    // A 3,000,000-baud adapter at full speed: 300,000 B/s (10 bits a byte), the port opened at
    // that rate.
    const qint64 fastAdapterRate = 300'000;
    struct Feed {
        const char* name;
        QByteArray bytes;
        qint64 rate;
        qint32 baud = 0;
        AnswerTimesMode answerTimes = AnswerTimesMode::AsRun;
        bool record = false;
    };
    std::vector<Feed> feeds = {
        {"lined, fast", simStreamFeed(lined, true), 0},
        {"no breaks, fast", simStreamFeed(unbroken, false), 0},
        {"lined, paced", simStreamFeed(pacedRate * pacedSeconds, true), pacedRate},
        {"no breaks, paced", simStreamFeed(pacedRate * pacedSeconds, false), pacedRate},
        {"lined, 3 Mbaud", simStreamFeed(fastAdapterRate * pacedSeconds, true), fastAdapterRate, 3'000'000},
    };
    std::erase_if(feeds, [&](const Feed& f) {
        return (!only.isEmpty() && !QByteArray(f.name).contains(only)) || (f.rate && pacedSeconds == 0);
    });
    // --timeline: each 92,160 B/s feed with the timeline window open and closed in turns.
    if (timeline) {
        for (Feed& f : feeds) {
            if (f.rate == pacedRate)
                f.name = QByteArray(f.name).contains("lined") ? "lined +timeline" : "no brk +timeline";
        }
    }
    if (answerTimes) {
        std::vector<Feed> sideBySide;
        for (const Feed& f : feeds) {
            if (f.rate != pacedRate)
                continue;
            sideBySide.push_back(f);
            const bool isLined = QByteArray(f.name).startsWith("lined");
            sideBySide.push_back(
                {isLined ? "lined, times off" : "no breaks, times off", f.bytes, f.rate, f.baud, AnswerTimesMode::Off});
            sideBySide.push_back(
                {isLined ? "lined, waiting" : "no breaks, waiting", f.bytes, f.rate, f.baud, AnswerTimesMode::Waiting});
        }
        feeds = std::move(sideBySide);
    }
    // --record: each paced feed again right after it, with a recording running (side by side).
    for (size_t i = 0; record && i < feeds.size(); ++i) {
        if (feeds[i].rate == pacedRate && !feeds[i].record) {
            Feed copy = feeds[i];
            copy.name = QByteArray(copy.name).contains("lined") ? "lined, recording" : "no breaks, rec.";
            copy.record = true;
            feeds.insert(feeds.begin() + i + 1, copy);
        }
    }

    std::printf("receive benchmark: %d run(s)%s, %s; paced feeds %d s at %lld B/s in 1 ms pieces\n", runs,
                quick ? ", quick sizes" : "", qPrintable(QGuiApplication::platformName()), pacedSeconds,
                static_cast<long long>(pacedRate));
    auto line = [](const char* name, const Result& r, qint64 rate, double feedS) {
        if (r.sliceS[0] > 0 && r.sliceS[1] > 0) {
            // Medians of the slices: a burst of the machine's (or of the log's, dropping its oldest
            // lines at the cap) in one slice moves a sum, not a median.
            const double off = (r.sliceRates[0].empty() ? r.sliceCpu[0] / r.sliceS[0] : median(r.sliceRates[0])) * 60;
            const double on = (r.sliceRates[1].empty() ? r.sliceCpu[1] / r.sliceS[1] : median(r.sliceRates[1])) * 60;
            std::printf("%-17s CPU %5.2f s/60s  closed %5.2f  open %5.2f (medians of %zu and %zu slices)  open/closed "
                        "%5.3f (%+.0f%%)  page faults "
                        "%.0f / %.0f, main thread's wakes %.0f / %.0f a second  plain reader %5.2f s/60s  worst "
                        "lateness %4.0f ms  %s\n",
                        name, r.cpu * 60.0 / feedS, off, on, r.sliceRates[0].size(), r.sliceRates[1].size(), on / off,
                        (on / off - 1) * 100, r.sliceFaults[0] / r.sliceS[0], r.sliceFaults[1] / r.sliceS[1],
                        r.sliceWakes[0] / r.sliceS[0], r.sliceWakes[1] / r.sliceS[1], r.plainCpu * 60.0 / feedS,
                        r.lateMs, r.exact ? "exact" : "MISMATCH");
            return;
        }
        if (rate) {
            // CPU per 60 s of feed, console and plain reader, and their ratio.
            const double k = 60.0 / feedS;
            std::printf("%-17s CPU %5.2f s/60s  plain reader %5.2f s/60s  ratio %5.1f  worst lateness %4.0f ms  "
                        "done %.2f s after the feed  %.2f bytes/char  %s\n",
                        name, r.cpu * k, r.plainCpu * k, r.plainCpu > 0 ? r.cpu / r.plainCpu : 0, r.lateMs, r.tailS,
                        r.bytesPerChar, r.exact ? "exact" : "MISMATCH");
        } else {
            std::printf("%-17s %7.2f MB/s  plain reader %7.2f MB/s  ratio %.3f  CPU %.3f s/MB (plain %.3f)  worst "
                        "lateness %4.0f ms  %.2f bytes/char  %s\n",
                        name, r.mbps, r.plainMBps, r.mbps / r.plainMBps, r.cpu / (feedS * r.mbps),
                        r.plainCpu / (feedS * r.mbps), r.lateMs, r.bytesPerChar, r.exact ? "exact" : "MISMATCH");
        }
    };
    std::vector<std::vector<Result>> results(feeds.size());
    std::vector<std::vector<std::pair<std::string, double>>> idles;
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < feeds.size(); ++i) {
            const Feed& f = feeds[i];
            g_toggle = nullptr;
            if (QByteArray(f.name).endsWith("+timeline")) {
                g_toggle = [](MainWindow& w, bool on) {
                    TimelineWindow* t = w.findChild<TimelineView*>()->timelineWindow();
                    if (!on)
                        t->hide();
                };
            }
            answerTimesMode = f.answerTimes;
            const Result r = runConsole(f.bytes, f.rate, f.baud, f.record);
            results[i].push_back(r);
            std::printf("run %d  ", run + 1);
            line(f.name, r, f.rate, f.rate ? double(f.bytes.size()) / f.rate : f.bytes.size() / 1e6 / r.mbps);
            std::fflush(stdout);
        }
        if (idle) {
            idles.push_back(idleCpu(quick ? 2000 : 5000));
            std::printf("run %d  idle CPU:", run + 1);
            for (const auto& [name, v] : idles.back())
                std::printf("  %s %.3f%%", name.c_str(), v * 100);
            std::printf("\n");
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
        Result m;
        m.mbps = pick([](const Result& r) { return r.mbps; });
        m.plainMBps = pick([](const Result& r) { return r.plainMBps; });
        m.cpu = pick([](const Result& r) { return r.cpu; });
        m.plainCpu = pick([](const Result& r) { return r.plainCpu; });
        m.lateMs = pick([](const Result& r) { return r.lateMs; });
        m.bytesPerChar = pick([](const Result& r) { return r.bytesPerChar; });
        m.tailS = pick([](const Result& r) { return r.tailS; });
        for (int k = 0; k < 2; ++k) {
            m.sliceCpu[k] = pick([k](const Result& r) { return r.sliceCpu[k] / std::max(1e-9, r.sliceS[k]); });
            m.sliceFaults[k] = pick([k](const Result& r) { return r.sliceFaults[k] / std::max(1e-9, r.sliceS[k]); });
            m.sliceWakes[k] = pick([k](const Result& r) { return r.sliceWakes[k] / std::max(1e-9, r.sliceS[k]); });
            m.sliceS[k] = results[i].front().sliceS[k] > 0 ? 1 : 0;
        }
        m.exact = std::all_of(results[i].begin(), results[i].end(), [](const Result& r) { return r.exact; });
        const Feed& f = feeds[i];
        std::printf("  ");
        line(f.name, m, f.rate, f.rate ? double(f.bytes.size()) / f.rate : f.bytes.size() / 1e6 / m.mbps);
    }
    if (!idles.empty()) {
        std::printf("  idle CPU:");
        for (size_t k = 0; k < idles.front().size(); ++k) {
            std::vector<double> v;
            for (const auto& run : idles)
                v.push_back(run[k].second);
            std::printf("  %s %.3f%%", idles.front()[k].first.c_str(), median(v) * 100);
        }
        std::printf("\n");
    }
    return 0;
}
