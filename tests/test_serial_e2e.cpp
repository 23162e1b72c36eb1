/*
 * Drives QtSerialPort and MainWindow against a pseudo-terminal from PtyPair. Bytes written to the
 * pty's far end must arrive through readyRead. A path that does not exist must fail to open, and
 * the window must then show one box and keep the open caption.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "form/names.h"
#include "pty_pair.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

TEST(SerialEndToEnd, RealPortOnPtyReceivesAndMissingPathFails)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QtSerialPort port;
    ASSERT_TRUE(port.open(pty.slavePath(), LineSettings{115200, LineSettings::Stop::One}));
    ASSERT_TRUE(port.isOpen());
    QByteArray got;
    // readyRead may fire more than once, so each batch is appended until the whole expected text
    // has arrived.
    QObject::connect(&port, &ISerialPort::readyRead, [&] { got += port.readAll(); });
    pty.writeToPort("\x41");
    EXPECT_TRUE(QTest::qWaitFor([&] { return got == "A"; }, 3000)) << got.toStdString();

    QtSerialPort missing;
    EXPECT_FALSE(missing.open("/dev/does-not-exist-wn7330", LineSettings{}));
    EXPECT_FALSE(missing.isOpen());
}

TEST(SerialEndToEnd, WindowOpensPtyAndMissingPortShowsBox)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // The second record names a path that does not exist, so choosing it at index 1 exercises the
    // failure box.
    RealPortWindow rw({DeviceRecord{true, "pty (" + pty.slavePath() + ")", true, pty.slavePath()},
                       DeviceRecord{true, "gone", true, "/dev/does-not-exist-wn7330"}});
    MainWindow& w = *rw.window;
    QtSerialPort& port = rw.port;
    RecordingDialogs& dialogs = rw.dialogs;
    auto* button = w.form().get<QAbstractButton>(ui::Command1);
    button->click();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(button->text(), "关闭串口");
    button->click();
    EXPECT_FALSE(port.isOpen());

    auto* combo1 = w.form().get<QComboBox>(ui::Combo1);
    combo1->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the signal is raised by hand the way a
    // user's choice would raise it.
    emit combo1->activated(1);
    button->click();
    EXPECT_FALSE(port.isOpen());
    ASSERT_EQ(dialogs.boxes.size(), 1);
    // The box names the entry by its description, "gone", not by its path.
    EXPECT_EQ(dialogs.boxes[0].text, "串口 gone 不存在或被占用!");
    EXPECT_EQ(button->text(), "打开串口");
}
