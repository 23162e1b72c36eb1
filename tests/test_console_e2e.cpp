#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>

#include "form/names.h"
#include "logview/log_view.h"
#include "pty_pair.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

// The console on a real QSerialPort over a pseudo-terminal; the test plays the module.
TEST(ConsoleEndToEnd, SendReceivePacketAndTheOtherSideClosing)
{
    PtyPair pty;
    WN_REQUIRE_PTY(pty);
    RealPortWindow rw({DeviceRecord{true, "pty (" + pty.slavePath() + ")", true, pty.slavePath()}});
    MainWindow& w = *rw.window;
    QtSerialPort& port = rw.port;
    RecordingDialogs& dialogs = rw.dialogs;
    auto* command1 = w.form().get<QPushButton>(ui::Command1);
    command1->click();
    ASSERT_TRUE(port.isOpen());
    Console& console = w.console();

    EXPECT_TRUE(console.SendCommandLine("AT"));
    EXPECT_EQ(pty.readFromPort(4), "AT\r\n");
    w.form().get<QPushButton>(ui::Command81)->click();
    EXPECT_EQ(pty.readFromPort(3), "+++");

    pty.writeToPort("OK\r\n\xd6");
    pty.writeToPort("\xd0 ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return console.receivedBytes() == 7; }, 3000));
    EXPECT_EQ(w.receiveLog()->text(), "OK\n中 ");  // the trailing blank too
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form().get<QLabel>(ui::Label32)->text() == "接收：7"; }, 3000));
    EXPECT_EQ(w.form().get<QLabel>(ui::Label31)->text(), "发送：7");

    // "AT发送": the announcement at once, the data after the pause.
    w.form().get<QPlainTextEdit>(ui::Text23)->setPlainText("hello");
    w.form().get<QLineEdit>(ui::Text22)->setText("400");
    w.form().get<QPushButton>(ui::Command86)->click();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(pty.readFromPort(14), "AT+CIPSEND=5\r\n");
    const QByteArray data = pty.readFromPort(7);
    EXPECT_EQ(data, "hello\r\n");
    EXPECT_GE(clock.elapsed(), 200);
    // Counted as the bytes leave, which is just after the far end could read them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return console.sentBytes() == 7u + 14 + 7; }, 1000)) << console.sentBytes();

    // The module goes away: the port closes, one box, the caption is back.
    pty.closeMaster();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !port.isOpen(); }, 3000));
    QTest::qWait(200);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].title, "错误提示！");
    EXPECT_EQ(dialogs.boxes[0].icon, IDialogs::Icon::Critical);
    EXPECT_EQ(command1->text(), "打开串口");
    EXPECT_FALSE(console.SendCommandLine("AT"));
    EXPECT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(dialogs.boxes[1].text, "串口尚未连接！");
    EXPECT_EQ(console.sentBytes(), 28u);
}

// A line that delivers a few bytes every millisecond: the port signals a few times, not once
// per piece, and every byte arrives in order.
TEST(ConsoleEndToEnd, PacedReadsGatherSmallPiecesAndLoseNothing)
{
    PtyPair pty;
    WN_REQUIRE_PTY(pty);
    QtSerialPort port;
    ASSERT_TRUE(port.open(pty.slavePath(), LineSettings{}));
    port.setReadPacing(40);
    int wakeups = 0;
    QByteArray got;
    QObject::connect(&port, &ISerialPort::readyRead, [&] {
        ++wakeups;
        got += port.readAll();
    });
    QByteArray sent;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100; ++i) {
        const QByteArray piece = QByteArray::number(i) + (i % 3 ? " " : "\r\n");
        pty.writeToPort(piece);
        sent += piece;
        const qint64 due = i + 1;  // one piece a millisecond
        while (t.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.size() == sent.size(); }, 3000));
    EXPECT_EQ(got, sent);
    // About 100 ms of pieces in 40 ms steps; a signal per piece would be a hundred.
    EXPECT_LE(wakeups, 10);
    // Pacing off: the next piece is signalled on its own again.
    port.setReadPacing(0);
    const int before = wakeups;
    pty.writeToPort("end");
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.endsWith("end"); }, 3000));
    EXPECT_EQ(wakeups, before + 1);
}
