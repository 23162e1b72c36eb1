// wn7330-sim: the simulated WN7330 module on a pseudo-terminal.
//
//   wn7330-sim                      serve the AT command set until SIGINT/SIGTERM
//   wn7330-sim --stream N [--rate BYTES_PER_SEC] [--nobreak]
//                                   write N bytes of text (see sim/stream.h) as
//                                   fast as the reader takes them, then exit
//
// Both print the slave device path as the first line on stdout.

#include "sim/pty_server.h"
#include "sim/stream.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#endif

using namespace wn;

namespace {

#ifdef Q_OS_UNIX

// Self-pipe for shutdown: the signal handler writes one byte to the write end, and a
// QSocketNotifier on the read end turns it into an event-loop quit; both stay -1 until pipe()
// succeeds.
int g_signalPipe[2] = {-1, -1};

// Does nothing but a single write(), which is async-signal-safe; a failed write is ignored because
// there is nothing the handler can do about it.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_signalPipe[1], &c, 1);
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns 0 once the whole feed is written and drained, 1 when the pty cannot be made, nobody
// opens it or poll fails, and 2 when the reader leaves or a write fails.
int runStream(qint64 total, qint64 rate, bool lineBreaks)
{
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "wn7330-sim: openpty failed: %s\n", std::strerror(errno));
        return 1;
    }
    // Raw mode keeps the line discipline from echoing or translating the streamed bytes.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);  // a vanished reader must not block a write
    // Without our own slave descriptor the master reports a hang-up until a
    // reader opens the device; that is how we know when to begin.
    ::close(slave);
    // Flushed at once so a parent reading stdout through a pipe gets the path before this process
    // starts waiting for it.
    std::printf("%s\n", name);
    std::fflush(stdout);

    const QByteArray feed = simStreamFeed(total, lineBreaks);
    const auto waitStart = std::chrono::steady_clock::now();
    while (true) {
        pollfd p{master, POLLOUT, 0};
        ::poll(&p, 1, 50);
        // Once POLLHUP clears, a reader holds the slave open and writing can begin.
        if (!(p.revents & POLLHUP))
            break;
        if (std::chrono::steady_clock::now() - waitStart > std::chrono::minutes(2)) {
            std::fprintf(stderr, "wn7330-sim: nobody opened %s\n", name);
            return 1;
        }
        sleepMs(10);  // POLLHUP returns at once; do not spin on it
    }

    const auto start = std::chrono::steady_clock::now();
    qint64 written = 0;
    while (written < feed.size()) {
        qint64 allowed = feed.size() - written;
        // With a rate, the bytes allowed so far are elapsed seconds times the rate plus a burst of
        // rate/100+1 (at most 4096), minus what is already written; for example, at 10000 B/s
        // after 0.5 s that is 5000+101, so with 5101 written the loop sleeps 2 ms.
        if (rate > 0) {
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            allowed = qMin(allowed, qint64(secs * double(rate)) + qMin<qint64>(rate / 100 + 1, 4096) - written);
            if (allowed <= 0) {
                sleepMs(2);
                continue;
            }
        }
        pollfd p{master, POLLOUT, 0};
        // An interrupted poll is not an error; the loop simply tries again.
        if (::poll(&p, 1, 200) < 0 && errno != EINTR)
            return 1;
        if (p.revents & (POLLHUP | POLLERR)) {
            std::fprintf(stderr, "wn7330-sim: reader went away after %lld bytes\n", static_cast<long long>(written));
            return 2;
        }
        if (!(p.revents & POLLOUT))
            continue;
        // At most 64 KiB per write; EAGAIN from the non-blocking master just loops back to poll.
        const ssize_t n = ::write(master, feed.constData() + written, size_t(qMin<qint64>(allowed, 65536)));
        if (n > 0)
            written += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return 2;
    }

    // Let the reader take what is still queued before the close hangs up the line.
    const int monitor = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The monitor's FIONREAD shows what is still queued for the reader; the wait ends after three
    // empty readings in a row (about 30 ms) or after 5 s with no change in the count.
    if (monitor >= 0) {
        int last = -1, quiet = 0;
        auto lastChange = std::chrono::steady_clock::now();
        while (quiet < 3 && std::chrono::steady_clock::now() - lastChange < std::chrono::seconds(5)) {
            int queued = 0;
            if (::ioctl(monitor, FIONREAD, &queued) != 0)
                break;
            quiet = queued == 0 ? quiet + 1 : 0;
            if (queued != last) {
                last = queued;
                lastChange = std::chrono::steady_clock::now();
            }
            sleepMs(10);
        }
        ::close(monitor);
    }
    ::close(master);
    return 0;
}

#endif

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    // -1 selects serve mode; any value of 0 or more selects stream mode.
    qint64 streamBytes = -1;
    qint64 rate = 0;
    bool lineBreaks = true;
    for (int i = 1; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--stream") && i + 1 < args.size())
            streamBytes = args[++i].toLongLong(&ok);
        else if (args[i] == QLatin1String("--rate") && i + 1 < args.size())
            rate = args[++i].toLongLong(&ok);
        else if (args[i] == QLatin1String("--nobreak"))
            lineBreaks = false;
        else
            ok = false;
        // An unknown argument, a flag missing its value, a non-number, or a negative count or rate
        // exits with 64; --rate and --nobreak are accepted in serve mode but have no effect there.
        if (!ok || streamBytes < -1 || rate < 0) {
            std::fprintf(stderr, "usage: wn7330-sim [--stream N [--rate BYTES_PER_SEC] [--nobreak]]\n");
            return 64;
        }
    }

#ifdef Q_OS_UNIX
    if (streamBytes >= 0)
        return runStream(streamBytes, rate, lineBreaks);

    SimPtyServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "wn7330-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(server.devicePath()));
    std::fflush(stdout);

    // If pipe() fails, no handlers are installed, and SIGINT or SIGTERM keep their default action
    // of ending the process.
    if (::pipe(g_signalPipe) == 0) {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
        // The notifier is parented to the application, so it lives exactly as long as the event
        // loop.
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    return app.exec();
#else
    Q_UNUSED(rate);
    Q_UNUSED(lineBreaks);
    std::fprintf(stderr, "wn7330-sim: needs a POSIX pseudo-terminal\n");
    return 1;
#endif
}
