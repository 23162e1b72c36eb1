#include "sim/pty_server.h"

#include "sim/net_driver.h"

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

namespace {
// Output nobody reads is dropped beyond this, oldest first.
constexpr qsizetype kMaxBufferedOutput = 1024 * 1024;
// After an unexpected read error, wait this long before listening again so a
// persistent error cannot turn into a busy loop.
constexpr int kErrorBackoffMs = 250;
} // namespace

SimPtyServer::SimPtyServer(QObject* parent, quint32 seed)
    : QObject(parent)
    , m_module(seed)
{
    m_dueTimer = new QTimer(this);
    m_dueTimer->setSingleShot(true);
    m_dueTimer->setTimerType(Qt::PreciseTimer);
    connect(m_dueTimer, &QTimer::timeout, this, &SimPtyServer::pump);
    m_clock.start();
    m_net = new SimSocketNetwork(
        m_module, [this] { return m_clock.elapsed(); }, [this] { pump(); }, this);
    m_module.setNetwork(m_net);
}

SimPtyServer::~SimPtyServer()
{
    stop();
    m_module.setNetwork(nullptr);
}

bool SimPtyServer::isRunning() const
{
    return m_master >= 0;
}

QString SimPtyServer::devicePath() const
{
    return m_path;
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

    m_master = master;
    m_slave = slave; // held open so a client closing the device is no hang-up for us
    m_path = QString::fromLocal8Bit(name);
    m_clock.start();

    m_readNotifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SimPtyServer::onReadable);
    m_writeNotifier = new QSocketNotifier(master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SimPtyServer::onWritable);
    return true;
}

void SimPtyServer::stop()
{
    m_dueTimer->stop();
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
    m_out.clear();
}

void SimPtyServer::onReadable()
{
    char buf[4096];
    while (m_master >= 0) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            // One read is one arrival: a "+++" written on its own comes in alone.
            m_module.feed(QByteArray(buf, qsizetype(n)), m_clock.elapsed());
            if (n < qsizetype(sizeof buf))
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // EOF or a real error (EIO when no slave is open): do not spin on it.
        m_readNotifier->setEnabled(false);
        QTimer::singleShot(kErrorBackoffMs, this, [this] {
            if (m_readNotifier)
                m_readNotifier->setEnabled(true);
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
    while (m_master >= 0 && !m_out.isEmpty()) {
        const ssize_t n = ::write(m_master, m_out.constData(), size_t(m_out.size()));
        if (n > 0) {
            m_out.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            m_out.clear(); // the pty is gone; nothing sensible to keep
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_out.isEmpty());
}

#else // !Q_OS_UNIX

bool SimPtyServer::start(QString* error)
{
    if (error)
        *error = QStringLiteral("The simulated module needs a pseudo-terminal, which this platform does not offer.");
    return false;
}

void SimPtyServer::stop()
{
    m_dueTimer->stop();
}

void SimPtyServer::onReadable() {}
void SimPtyServer::onWritable() {}
void SimPtyServer::flushOutput()
{
    m_out.clear();
}

#endif

void SimPtyServer::pump()
{
    if (!isRunning())
        return;
    const qint64 now = m_clock.elapsed();
    m_out += m_module.takeOutput(now);
    if (m_out.size() > kMaxBufferedOutput)
        m_out.remove(0, m_out.size() - kMaxBufferedOutput);
    flushOutput();
    const qint64 due = m_module.nextDueMs();
    if (due < 0)
        m_dueTimer->stop();
    else
        m_dueTimer->start(int(qBound<qint64>(0, due - now, qint64(60 * 60 * 1000))));
}
