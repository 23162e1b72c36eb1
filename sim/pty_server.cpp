#include "sim/pty_server.h"

#include "sim/net_driver.h"
#include "sim/pty_speed.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace wn {

namespace {
// Output nobody reads is dropped beyond this, oldest first.
constexpr qsizetype kMaxBufferedOutput = 1024 * 1024;
// After an unexpected read error, wait this long before listening again so a
// persistent error cannot turn into a busy loop.
constexpr int kErrorBackoffMs = 250;
}  // namespace

SimPtyServer::SimPtyServer(QObject* parent, quint32 seed) : QObject(parent), module_(seed)
{
    dueTimer_ = new QTimer(this);
    dueTimer_->setSingleShot(true);
    dueTimer_->setTimerType(Qt::PreciseTimer);
    connect(dueTimer_, &QTimer::timeout, this, &SimPtyServer::pump);
    clock_.start();
    net_ = new SimSocketNetwork(
        module_, [this] { return clock_.elapsed(); }, [this] { pump(); }, this);
    module_.setNetwork(net_);
}

SimPtyServer::~SimPtyServer()
{
    stop();
    module_.setNetwork(nullptr);
}

bool SimPtyServer::isRunning() const
{
    return master_ >= 0;
}

QString SimPtyServer::devicePath() const
{
    return path_;
}

#ifdef Q_OS_UNIX

bool SimPtyServer::start(QString* error)
{
    if (isRunning())
        return true;
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QStringLiteral("openpty failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Raw, 8N1, no echo: the line discipline must pass bytes through untouched
    // for clients that do not set the mode themselves.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    master_ = master;
    slave_ = slave;  // held open so a client closing the device is no hang-up for us
    path_ = QString::fromLocal8Bit(name);
    clock_.start();

    readNotifier_ = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &SimPtyServer::onReadable);
    writeNotifier_ = new QSocketNotifier(master, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &SimPtyServer::onWritable);
    return true;
}

void SimPtyServer::stop()
{
    dueTimer_->stop();
    delete readNotifier_;
    readNotifier_ = nullptr;
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    out_.clear();
}

void SimPtyServer::onReadable()
{
    char buf[4096];
    while (master_ >= 0) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            // One read is one arrival: a "+++" written on its own comes in alone.
            module_.feed(QByteArray(buf, qsizetype(n)), clock_.elapsed());
            if (n < qsizetype(sizeof buf))
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // EOF or a real error (EIO when no slave is open): do not spin on it.
        readNotifier_->setEnabled(false);
        QTimer::singleShot(kErrorBackoffMs, this, [this] {
            if (readNotifier_)
                readNotifier_->setEnabled(true);
        });
        break;
    }
    pump();
}

void SimPtyServer::onWritable()
{
    flushOutput();
}

void SimPtyServer::flushOutput()
{
    while (master_ >= 0 && !out_.isEmpty()) {
        const ssize_t n = ::write(master_, out_.constData(), size_t(out_.size()));
        if (n > 0) {
            out_.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            out_.clear();  // the pty is gone; nothing sensible to keep
        break;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(!out_.isEmpty());
}

#else  // !Q_OS_UNIX

bool SimPtyServer::start(QString* error)
{
    if (error)
        *error = QStringLiteral("The simulated module needs a pseudo-terminal, which this platform does not offer.");
    return false;
}

void SimPtyServer::stop()
{
    dueTimer_->stop();
}

void SimPtyServer::onReadable()
{}
void SimPtyServer::onWritable()
{}
void SimPtyServer::flushOutput()
{
    out_.clear();
}

#endif

void SimPtyServer::setControlLines(bool dtr, bool rts)
{
    module_.setControlLines(dtr, rts, clock_.elapsed());
    pump();
}

void SimPtyServer::pump()
{
    if (!isRunning())
        return;
    const qint64 now = clock_.elapsed();
    // The module's words as a client at the pty's rate reads them: nothing when no client set
    // one (0), noise for what the module sent at another rate.
    out_ += module_.takeOutput(now, ptySlaveBaud(master_));
    if (out_.size() > kMaxBufferedOutput)
        out_.remove(0, out_.size() - kMaxBufferedOutput);
    flushOutput();
    const qint64 due = module_.nextDueMs();
    if (due < 0)
        dueTimer_->stop();
    else
        dueTimer_->start(int(qBound<qint64>(0, due - now, qint64(60 * 60 * 1000))));
}

}  // namespace wn
