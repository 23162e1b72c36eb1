// The receive log's options on a real port: capture to a file, time stamps and the hex view.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "form/names.h"
#include "pty_pair.h"
#include "views/session_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

struct OpenPty {
    PtyPair pty;
    std::unique_ptr<RealPortWindow> rw;
    OpenPty()
    {
        rw = std::make_unique<RealPortWindow>(
            QList<DeviceRecord>{DeviceRecord{true, "pty (" + pty.slavePath() + ")", true, pty.slavePath()}});
        rw->window->form().get<QAbstractButton>(ui::Command1)->click();
    }
    MainWindow& w() { return *rw->window; }
    QAction* action(const char* name) { return w().session()->findChild<QAction*>(name); }
    // Sends from the module's side and waits until the console has read it all.
    bool feed(const QByteArray& bytes)
    {
        const quint64 want = w().console().receivedBytes() + quint64(bytes.size());
        pty.writeToPort(bytes);
        return QTest::qWaitFor([&] { return w().console().receivedBytes() == want; }, 3000);
    }
    QString log() { return w().receiveLog()->text(); }
};

QByteArray readAllOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace

TEST(ReceiveOptions, MenuOffersThemBesideTheBoxsOwnEntries)
{
    OpenPty p;
    WN_REQUIRE_PTY(p.pty);
    std::unique_ptr<QMenu> menu(p.w().session()->contextMenu(ui::Text25));
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    for (const char* t : {"开始记录…", "记录为带时间戳的文本", "显示时间戳", "十六进制显示", "保存为文件…"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
}

// Every byte read during a capture is in the file, raw and in order: exactly the counter's rise.
TEST(ReceiveOptions, RawCaptureHoldsExactlyTheBytesCounted)
{
    OpenPty p;
    WN_REQUIRE_PTY(p.pty);
    ASSERT_TRUE(p.rw->port.isOpen());
    ASSERT_TRUE(p.feed("before\r\n"));
    QTemporaryDir dir;
    p.rw->files.answer = dir.filePath("cap.log");
    p.action("Capture")->trigger();
    ASSERT_TRUE(p.w().session()->capture().active());
    EXPECT_EQ(p.action("Capture")->text(), "停止记录");
    const quint64 start = p.w().console().receivedBytes();

    QByteArray sent;
    const QByteArray pieces[] = {" OK \r\n", "\xd6", "\xd0 \t", QByteArray("\x00\xff\x80 binary", 11),
                                 "\r\n+IPD,3:abc"};
    for (const QByteArray& piece : pieces) {
        ASSERT_TRUE(p.feed(piece));
        sent += piece;
    }
    QByteArray big;
    for (int i = 0; i < 200000; ++i)
        big += char('a' + i % 26);
    ASSERT_TRUE(p.feed(big));
    sent += big;

    p.action("Capture")->trigger();  // 停止记录
    EXPECT_FALSE(p.w().session()->capture().active());
    const QByteArray file = readAllOf(dir.filePath("cap.log"));
    EXPECT_EQ(quint64(file.size()), p.w().console().receivedBytes() - start);
    EXPECT_TRUE(file == sent);
    EXPECT_TRUE(p.rw->dialogs.boxes.isEmpty());
}

// A capture that cannot be written stops with one box; receiving goes on.
TEST(ReceiveOptions, AWriteErrorStopsTheCaptureOnce)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    OpenPty p;
    WN_REQUIRE_PTY(p.pty);
    p.rw->files.answer = "/dev/full";
    p.action("Capture")->trigger();
    ASSERT_TRUE(p.w().session()->capture().active());
    ASSERT_TRUE(p.feed("OK\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.w().session()->capture().active(); }, 4000));
    ASSERT_TRUE(p.feed("AT\r\n"));
    QTest::qWait(1200);
    EXPECT_EQ(p.rw->dialogs.boxes.size(), 1);
    EXPECT_TRUE(p.log().endsWith("AT\n")) << p.log().toStdString();
}

// Time stamps on screen start each line; the hex view shows bytes, and text decoding after it
// starts afresh (a half character from before does not pair with what follows).
TEST(ReceiveOptions, TimeStampsAndHexView)
{
    OpenPty p;
    WN_REQUIRE_PTY(p.pty);
    ASSERT_TRUE(p.rw->port.isOpen());
    p.action("TimeStamps")->setChecked(true);
    ASSERT_TRUE(p.feed("OK\r\n"));
    ASSERT_TRUE(p.feed("AT\r\n"));
    static const QRegularExpression stamped(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] OK\n\[\d\d:\d\d:\d\d\.\d\d\d\] AT\n$)");
    EXPECT_TRUE(stamped.match(p.log()).hasMatch()) << p.log().toStdString();
    EXPECT_EQ(p.w().console().receivedBytes(), 8u);
    p.action("TimeStamps")->setChecked(false);
    p.w().receiveLog()->clear();

    ASSERT_TRUE(p.feed("\xd6"));  // half of 中
    p.action("HexView")->setChecked(true);
    ASSERT_TRUE(p.feed("0123456789ABCDEF\x01"));
    p.action("HexView")->setChecked(false);
    ASSERT_TRUE(p.feed("\xd6\xd0"));
    const QString log = p.log();
    // As many bytes a line as the log's width shows with their text beside.
    const int n = p.w().receiveLog()->hexBytesPerLine();
    const QByteArray bytes = "0123456789ABCDEF";
    QString lines;
    for (int at = 0; at + n <= bytes.size(); at += n)
        lines += QString::fromLatin1(bytes.mid(at, n).toHex(' ').toUpper()) + "  "
            + QString::fromLatin1(bytes.mid(at, n)) + "\n";
    EXPECT_TRUE(log.contains(lines)) << log.toStdString();
    EXPECT_TRUE(log.contains("01 ")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("\n中")) << log.toStdString();
}

// Closing (as a log-out now does) during a capture at a module's pace: the file holds every byte
// counted, the last second's included, not only what the one-second flush had written.
TEST(ReceiveOptions, ClosingDuringACaptureKeepsEveryByteCounted)
{
    OpenPty p;
    WN_REQUIRE_PTY(p.pty);
    ASSERT_TRUE(p.rw->port.isOpen());
    QTemporaryDir dir;
    const QString path = dir.filePath("cap.log");
    p.rw->files.answer = path;
    p.action("Capture")->trigger();
    ASSERT_TRUE(p.w().session()->capture().active());
    // 92,160 bytes a second, in 100 ms pieces, for 1.3 s: the last piece well inside a flush period.
    QByteArray sent;
    for (int i = 0; i < 13; ++i) {
        QByteArray piece;
        while (piece.size() < 9216)
            piece += QByteArray("AT+CIPSEND line ") + QByteArray::number(sent.size() + piece.size()) + "\r\n";
        piece.truncate(9216);
        p.pty.writeToPort(piece);
        sent += piece;
        QTest::qWait(100);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.w().console().receivedBytes() == quint64(sent.size()); }, 3000));
    p.w().close();
    p.rw->window.reset();  // what the end of the program does after its event loop
    EXPECT_EQ(readAllOf(path), sent);
}
