#pragma once
// A pseudo-terminal pair: the console opens the slave path like a serial device, the test
// plays the module on the master side. Windows has no pseudo-terminals: there the pair is never
// ok(), and a test that needs one skips itself (WN_REQUIRE_PTY) instead of failing.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

// Fails a test whose pair could not be made where pairs exist; skips it where they do not.
#define WN_REQUIRE_PTY(pair)                                                                                           \
    do {                                                                                                               \
        if (!(pair).ok()) {                                                                                            \
            if (::wn::test::kHavePtys)                                                                                 \
                FAIL() << "no pseudo-terminal pair";                                                                   \
            else                                                                                                       \
                GTEST_SKIP() << "this system has no pseudo-terminals";                                                 \
        }                                                                                                              \
    } while (false)

// Skips a test that needs pseudo-terminals for another reason (the simulated module serves on
// one) where the system has none.
#define WN_SKIP_WITHOUT_PTYS()                                                                                         \
    do {                                                                                                               \
        if (!::wn::test::kHavePtys)                                                                                    \
            GTEST_SKIP() << "this system has no pseudo-terminals";                                                     \
    } while (false)

#ifndef Q_OS_UNIX
namespace wn::test {
constexpr bool kHavePtys = false;
class PtyPair {
public:
    bool ok() const { return false; }
    int masterFd() const { return -1; }
    QString slavePath() const { return {}; }
    void writeToPort(const QByteArray&) {}
    QByteArray readFromPort(qsizetype, int = 3000) { return {}; }
    QByteArray drain(int) { return {}; }
    void closeMaster() {}
};
}  // namespace wn::test
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace wn::test {

constexpr bool kHavePtys = true;

class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        int slave = -1;
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        // Keep our own slave descriptor open so the master never reads EIO between opens.
        slave_ = slave;
        path_ = QString::fromLocal8Bit(name);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        closeMaster();
        if (slave_ >= 0)
            ::close(slave_);
    }
    bool ok() const { return master_ >= 0 && !path_.isEmpty(); }
    // The module's end, for tests that look at what waits there unread.
    int masterFd() const { return master_; }
    QString slavePath() const { return path_; }
    void writeToPort(const QByteArray& bytes)
    {
        qsizetype off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + off, bytes.size() - off);
            if (n > 0)
                off += n;
            else
                QTest::qWait(1);
        }
    }
    // Reads what the port wrote, spinning the event loop until `want` bytes or the timeout.
    QByteArray readFromPort(qsizetype want, int timeoutMs = 3000)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < want && t.elapsed() < timeoutMs) {
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                out.append(buf, n);
            else
                QTest::qWait(2);
        }
        return out;
    }
    // Everything that arrives within the time.
    QByteArray drain(int ms)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                out.append(buf, n);
            else
                QTest::qWait(2);
        }
        return out;
    }
    // The module goes away: both of our ends close, the port's reads fail.
    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
        if (slave_ >= 0)
            ::close(slave_);
        slave_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

}  // namespace wn::test
#endif  // Q_OS_UNIX
