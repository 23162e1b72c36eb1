/*
 * Drives the receive-side helpers directly with chosen chunks and times, then compares exact
 * output. LineStamper stamps each line, HexLines turns bytes into hex rows, CaptureFile writes raw
 * or stamped-text files and reports a write failure once, Reconnector waits and retries under a
 * fake clock and port watcher, and normalizeLineEnds folds line breaks. Tests that need /dev/full,
 * root to mount a tmpfs, or an open file that can be deleted skip where the platform lacks them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#ifdef Q_OS_UNIX
#include <unistd.h>  // geteuid
#endif

#include "core/line_ends.h"
#include "core/receive_views.h"
#include "fake_clock.h"
#include "fakes.h"
#include "serial/reconnect.h"
#include "session/capture.h"

using namespace wn;
using namespace wn::test;

namespace {
// A file that cannot be opened yields a marker text instead of an empty array, so a missing
// capture shows plainly in the EXPECT_EQ message.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
}  // namespace

TEST(LineStamper, EachLineGetsTheTimeOfItsFirstCharacter)
{
    // Everything in the first take is stamped t1 and everything in the second t2; the stamp is
    // zero-padded hh:mm:ss.zzz, so 12 ms prints as .012.
    const QTime t1(9, 5, 7, 12), t2(9, 5, 8, 500);
    struct Case {
        QStringList chunks;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{"OK\r\n", "AT"}, "[09:05:07.012] OK\r\n[09:05:08.500] AT"},
        // A line that started in the first arrival keeps its first time.
        {{"O", "K\nAT"}, "[09:05:07.012] OK\n[09:05:08.500] AT"},
        // CR LF split between arrivals is one break; a lone CR is a break.
        {{"A\r", "\nB\rC"}, "[09:05:07.012] A\r\n[09:05:08.500] B\r[09:05:08.500] C"},
        // A break at the end stamps nothing until the next line begins.
        {{"\n\n", ""}, "[09:05:07.012] \n[09:05:07.012] \n"},
    };
    // A fresh stamper for each case, because a stamper carries the unfinished line and its start
    // time from one take to the next.
    for (const Case& c : cases) {
        LineStamper s;
        QString out = s.take(c.chunks[0], t1);
        out += s.take(c.chunks[1], t2);
        EXPECT_EQ(out, c.expected) << c.chunks.join('|').toStdString();
    }
}

TEST(HexLines, SixteenToALineWithTextBeside)
{
    HexLines h;
    // These sixteen bytes fill exactly one row, so the first take emits the whole row with its
    // text column and newline; "AB" opens a second row that stays unfinished.
    QString out = h.take("AT+GMR\r\nOK\r\n\x01\xff\xc1\xac");  // 16 bytes
    out += h.take("AB");
    // The last two bytes are one Chinese character in code page 936: shown as itself.
    EXPECT_EQ(out, QStringLiteral("41 54 2B 47 4D 52 0D 0A 4F 4B 0D 0A 01 FF C1 AC  AT+GMR..OK....连\n41 42 "));
    // column() counts the bytes on the open row: two after "AB".
    EXPECT_EQ(h.column(), 2);
    // finish pads the 14 empty byte slots with three spaces each, so 2×3 + 14×3 = 48 columns
    // precede the text, as in the full row, then closes the row; a second finish has nothing left
    // to emit.
    EXPECT_EQ(h.finish(), QString(3 * 14, ' ') + " AB\n");
    EXPECT_EQ(h.finish(), "");
}

TEST(Capture, RawBytesExactlyAndStampedTextPerLine)
{
    QTemporaryDir dir;
    CaptureFile c;
    QString error;
    ASSERT_TRUE(c.start(dir.filePath("raw.log"), CaptureFile::Mode::Raw, &error)) << error.toStdString();
    QByteArray all;
    // Each chunk holds CR LF, a lone 0xC1 and a byte that cycles through every value, so raw mode
    // must pass through bytes that are not valid text without changing them.
    for (int i = 0; i < 300; ++i) {
        const QByteArray chunk = QByteArray::number(i) + "\r\n\xc1" + QByteArray(1, char(i));
        all += chunk;
        c.write(chunk, QTime::currentTime());
    }
    c.stop();
    EXPECT_EQ(readFile(dir.filePath("raw.log")), all);

    // The same CaptureFile is started again after stop, in the other mode.
    ASSERT_TRUE(c.start(dir.filePath("text.log"), CaptureFile::Mode::StampedText, &error));
    c.write("OK\r", QTime(1, 2, 3, 4));
    // The CR ending the first write and this LF make one break; the line that begins here keeps
    // this write's time, .005, even though its character is only complete after the next write.
    // stop then closes that open line with CR LF.
    c.write("\n\xc1", QTime(1, 2, 3, 5));  // half of 连
    c.write("\xac", QTime(1, 2, 3, 6));
    c.stop();
    EXPECT_EQ(QString::fromUtf8(readFile(dir.filePath("text.log"))), "[01:02:03.004] OK\r\n[01:02:03.005] 连\r\n");
}

TEST(Capture, WriteErrorStopsOnceWithTheReason)
{
    // /dev/full opens normally but every write to it fails because the device reports no space.
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CaptureFile c;
    QSignalSpy failed(&c, &CaptureFile::failed);
    QString error;
    ASSERT_TRUE(c.start("/dev/full", CaptureFile::Mode::Raw, &error));
    c.write("data", QTime::currentTime());
    // flushNow pushes the buffered bytes out now, so the failure surfaces here rather than on a
    // later flush.
    c.flushNow();
    EXPECT_FALSE(c.active());
    // Writes and flushes after the failure must not report again; the count below stays at one.
    c.write("more", QTime::currentTime());
    c.flushNow();
    c.stop();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed[0][0].toString().startsWith(QStringLiteral("磁盘空间已满")))
        << failed[0][0].toString().toStdString();

    // An unopenable path makes start return false with its reason in error.
    EXPECT_FALSE(c.start("/no/such/folder/x.log", CaptureFile::Mode::Raw, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A real file system that fills up mid-capture: the short write carries no reason of its own,
// the box still says the disk is full.
TEST(Capture, AFullDiskIsNamedAsSuch)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "mounts a small tmpfs";
#else
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    QDir().mkpath(mountPoint);
    const QByteArray mount =
        "mount -t tmpfs -o size=64k wn-capture-test " + QFile::encodeName(mountPoint) + " 2>/dev/null";
    // Mounting needs root; without it, or if mount fails, the test skips.
    if (::geteuid() != 0 || std::system(mount.constData()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // The destructor runs on every way out of the scope, ASSERT returns included, so the tmpfs is
    // unmounted even when the test fails midway.
    struct Unmount {
        QByteArray path;
        ~Unmount()
        {
            if (std::system(("umount " + path).constData()) != 0)
                ADD_FAILURE() << "the test's tmpfs stayed mounted at " << path.constData();
        }
    } unmount{QFile::encodeName(mountPoint)};
    CaptureFile c;
    QSignalSpy failed(&c, &CaptureFile::failed);
    QString error;
    ASSERT_TRUE(c.start(mountPoint + QStringLiteral("/cap.bin"), CaptureFile::Mode::Raw, &error))
        << error.toStdString();
    // Up to 200 writes of 1000 bytes against a 64k tmpfs, flushed after every tenth (i = 9, 19,
    // …), so the disk fills well before the loop ends; the loop stops once the capture goes
    // inactive.
    for (int i = 0; i < 200 && c.active(); ++i) {
        c.write(QByteArray(1000, 'x'), QTime::currentTime());
        if (i % 10 == 9)
            c.flushNow();
    }
    EXPECT_FALSE(c.active());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed[0][0].toString().startsWith(QStringLiteral("磁盘空间已满")))
        << failed[0][0].toString().toStdString();
#endif
}

// Deleting or moving the file while capturing is noticed at the next flush: one failure.
TEST(Capture, ADeletedOrMovedFileStopsTheCapture)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "Windows refuses to delete or move a file that is open";
#endif
    // Both removal and rename must be noticed.
    for (const bool move : {false, true}) {
        QTemporaryDir dir;
        CaptureFile c;
        QSignalSpy failed(&c, &CaptureFile::failed);
        QString error;
        const QString path = dir.filePath(QStringLiteral("cap.log"));
        ASSERT_TRUE(c.start(path, CaptureFile::Mode::Raw, &error));
        c.write("OK\r\n", QTime::currentTime());
        // This first flush must succeed, so the later failure comes only from the file's removal
        // or move.
        c.flushNow();
        ASSERT_TRUE(c.active());
        if (move)
            ASSERT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("elsewhere.log"))));
        else
            ASSERT_TRUE(QFile::remove(path));
        c.write("more\r\n", QTime::currentTime());
        c.flushNow();
        EXPECT_FALSE(c.active()) << move;
        ASSERT_EQ(failed.count(), 1) << move;
        EXPECT_TRUE(failed[0][0].toString().contains(QStringLiteral("删除或移走"))) << move;
        // A further flush after the capture stopped must not emit failed again.
        c.flushNow();
        EXPECT_EQ(failed.count(), 1) << move;
    }
}

TEST(Reconnector, WaitsQuietlyAndReopensOnEventOrRetry)
{
    FakePortWatcher watcher;
    FakeClock clock;
    // Retries every 20 ms on the fake clock, which only moves when the test advances it.
    Reconnector r(&watcher, 20, nullptr, clock);
    QSignalSpy waiting(&r, &Reconnector::waitingChanged);
    QSignalSpy back(&r, &Reconnector::reconnected);
    int attempts = 0;
    bool present = false;
    auto reopen = [&] {
        ++attempts;
        return present;
    };

    // Before setEnabled(true), a failed port starts no waiting.
    r.portFailed(reopen);  // off by default
    EXPECT_FALSE(r.waiting());

    r.setEnabled(true);
    r.portFailed(reopen);
    EXPECT_TRUE(r.waiting());
    // A port-list change triggers one attempt at once.
    watcher.change();
    EXPECT_EQ(attempts, 1);
    // 70 ms holds three 20 ms ticks (20, 40, 60), so 1 + 3 = 4 attempts.
    clock.advance(70);
    EXPECT_EQ(attempts, 4);  // the retry timer too, every 20 ms
    EXPECT_TRUE(r.waiting());
    present = true;
    watcher.change();
    EXPECT_FALSE(r.waiting());
    EXPECT_EQ(back.count(), 1);
    const int done = attempts;
    clock.advance(60);
    EXPECT_EQ(attempts, done);  // no attempt after success
    // One waitingChanged on entering the wait and one on leaving it.
    ASSERT_EQ(waiting.count(), 2);

    // The user takes over, or the option goes off: waiting ends.
    present = false;
    r.portFailed(reopen);
    r.cancel();
    EXPECT_FALSE(r.waiting());
    r.portFailed(reopen);
    r.setEnabled(false);
    EXPECT_FALSE(r.waiting());
}

// CR LF and a lone CR become one line break each, wherever they stand; everything else stays.
TEST(LineEnds, CrLfAndLoneCrBecomeOneBreak)
{
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\nb\n"},
        {"\r\r\n\n\r", "\n\n\n\n"},
        {" 数据 \r\n 模块\r", " 数据 \n 模块\n"},
        {"\r", "\n"},
    };
    // Structured bindings take each input and its expected output.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizeLineEnds(in), out) << in.toStdString();
}
