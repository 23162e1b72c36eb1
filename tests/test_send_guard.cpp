// Nothing goes on the wire that the user did not see: text code page 936 cannot carry is refused
// before anything is written, and the sent counter follows the bytes that really left.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "form/names.h"
#include "platform/code_page.h"
#include "pty_pair.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

TEST(SendGuard, CharactersTheCodePageCannotCarry)
{
    struct Case {
        QString text;
        QStringList refused;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    for (const Case& c : std::vector<Case>{
             {QStringLiteral("AT+CWJAP=\"实验室\",\"x\"\r\n"), {}},
             {QStringLiteral("€ é ü Ω Я かな"), {}},  // all in code page 936
             {QStringLiteral("한국 ") + emoji + QStringLiteral(" €"), {"한", "국", emoji}},
             {QStringLiteral("ß and ß, ไทย"), {"ß", "ไ", "ท", "ย"}},
             {QString(QChar(0xD83D)) + QStringLiteral("x"), {QString(QChar(0xD83D))}},  // half a pair
             {QString(200'000, QLatin1Char('a')) + QStringLiteral("한"), {"한"}},
         }) {
        EXPECT_EQ(unencodableChars(c.text), c.refused) << c.text.left(40).toStdString();
    }
}

// The send box and a command's fields: one box naming what cannot go and where it is typed;
// nothing written, logged or counted.
TEST(SendGuard, RefusedBeforeAnythingIsWritten)
{
    const QString bad = QStringLiteral("한국 ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(" €");
    struct Case {
        const char* what;
        std::function<void(WindowFixture&)> act;
        QString where;
    };
    for (const Case& c : std::vector<Case>{
             {"文本发送",
              [&](WindowFixture& f) {
                  f.w<QPlainTextEdit>(ui::Text23)->setPlainText(bad);
                  f.click(ui::Command85);
              },
              "发送框"},
             {"AT发送",
              [&](WindowFixture& f) {
                  f.w<QPlainTextEdit>(ui::Text23)->setPlainText(bad);
                  f.click(ui::Command86);
              },
              "发送框"},
             {"a command's field",
              [&](WindowFixture& f) {
                  f.w<QLineEdit>(ui::Text10)->setText(QStringLiteral("lab") + bad);
                  f.click(ui::Command21);
              },
              "WIFI名称（Text10）"},
         }) {
        WindowFixture f;
        f.make();
        f.openPort();
        c.act(f);
        EXPECT_TRUE(f.port.written.isEmpty()) << c.what;
        EXPECT_TRUE(f.sendLog().isEmpty()) << c.what;
        EXPECT_EQ(f.window->console().sentBytes(), 0u) << c.what;
        ASSERT_EQ(f.dialogs.boxes.size(), 1) << c.what;
        const QString text = f.dialogs.boxes[0].text;
        EXPECT_TRUE(text.contains(c.where + QStringLiteral("：한 국 ") + QString::fromUtf8("\xF0\x9F\x98\x80")))
            << c.what << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("€"))) << c.what;  // it can be sent
        // The AT发送 announcement did not go either, and the buttons are back.
        EXPECT_TRUE(f.w(ui::Command86)->isEnabled()) << c.what;
    }
    // A password's characters are never shown, not even those that cannot be sent.
    WindowFixture f;
    f.make();
    f.openPort();
    f.w<QLineEdit>(ui::Text11)->setText(QStringLiteral("pw한"));
    f.click(ui::Command21);
    EXPECT_TRUE(f.port.written.isEmpty());
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(f.dialogs.boxes[0].text.contains(QStringLiteral("WIFI密码（Text11）")))
        << f.dialogs.boxes[0].text.toStdString();
    EXPECT_FALSE(f.dialogs.boxes[0].text.contains(QStringLiteral("한")));
}

// A line slower than the program: the counter shows what the far end can read, not what was
// queued, and a send cut short by an unplug stays at what went out.
#ifdef Q_OS_UNIX  // reads the far end of a pseudo-terminal directly
TEST(SendGuard, SentCounterFollowsTheBytesThatLeft)
{
    PtyPair pty;
    WN_REQUIRE_PTY(pty);
    RealPortWindow rw({DeviceRecord{true, "pty (" + pty.slavePath() + ")", true, pty.slavePath()}});
    MainWindow& w = *rw.window;
    w.form().get<QAbstractButton>(ui::Command1)->click();
    ASSERT_TRUE(rw.port.isOpen());
    Console& console = w.console();
    const QString packet(1 << 20, QLatin1Char('x'));
    ASSERT_TRUE(console.SendRawText(packet));
    // Let the port write what the line takes until it backs up.
    quint64 last = 0;
    for (int quiet = 0; quiet < 5;) {
        QTest::qWait(40);
        quiet = console.sentBytes() == last ? quiet + 1 : 0;
        last = console.sentBytes();
    }
    // Everything the far end can read, taken without letting the port write more meanwhile.
    auto readAllWaiting = [&] {
        qint64 total = 0;
        for (int idle = 0; idle < 10;) {
            char buf[65536];
            const ssize_t n = ::read(pty.masterFd(), buf, sizeof buf);
            if (n > 0) {
                total += n;
                idle = 0;
            } else {
                ++idle;
                usleep(5000);
            }
        }
        return total;
    };
    qint64 reachable = readAllWaiting();
    EXPECT_GT(reachable, 0);
    EXPECT_LT(console.sentBytes(), quint64(packet.size()));
    EXPECT_EQ(console.sentBytes(), quint64(reachable));

    // The port writes on into the room made; then the far end goes away mid-packet: the
    // counter ends at what it could read.
    QTest::qWait(100);
    reachable += readAllWaiting();
    EXPECT_EQ(console.sentBytes(), quint64(reachable));
    pty.closeMaster();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rw.port.isOpen(); }, 3000));
    EXPECT_EQ(console.sentBytes(), reachable);
    EXPECT_LT(reachable, packet.size());
}
#endif
