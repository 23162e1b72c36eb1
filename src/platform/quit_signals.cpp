#include "platform/quit_signals.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace wn {

#ifdef Q_OS_UNIX

namespace {
// The handler only writes the signal's number into a socket (async-signal-safe); the event
// loop reads it and does the work.
int gPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[0], &b, 1);
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (gPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPipe) != 0)
        return;
    for (int fd : gPipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(gPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char b = 0;
        while (::read(gPipe[1], &b, 1) == 1)
            emit quitRequested(b);
    });
    struct sigaction sa = {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
    active_ = true;
}

QuitSignals::~QuitSignals()
{
    if (!active_)
        return;
    // A signal after this point ends the process as the system would.
    for (int sig : kSignals)
        ::signal(sig, SIG_DFL);
    for (int& fd : gPipe) {
        ::close(fd);
        fd = -1;
    }
}

#else

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{}
QuitSignals::~QuitSignals() = default;

#endif

}  // namespace wn
