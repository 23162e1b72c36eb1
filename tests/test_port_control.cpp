/*
 * Tests the serial-port control path with fakes standing in for the hardware and the dialogs.
 * Settings text such as "115200,N,8,1" is parsed into a LineSettings, and a listed name is either
 * accepted or rejected as a port to open. PortControl opens or closes a FakeSerialPort on each
 * toggle, and every failure reaches RecordingDialogs as exactly one box. The last test drives the
 * same logic through the main window and checks that the open button's caption follows the port
 * state, including after the port emits failed().
 */
#include <gtest/gtest.h>

#include "form/names.h"
#include "serial/port_control.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

// Only the baud and stop-bit fields are checked, since parity and data bits are "N,8" in every
// case. A non-standard baud of 250000 is accepted. Zero, negative, blank-led and empty bauds are
// rejected, as are stop bits of 3, a missing or extra field, and a baud too large for qint32.
TEST(LineSettingsText, ParsesOnlyWhatALineCanUse)
{
    struct Case {
        const char* text;
        bool ok;
        qint32 baud;
        LineSettings::Stop stop;
    };
    using S = LineSettings::Stop;
    const std::vector<Case> cases = {
        {"115200,N,8,1", true, 115200, S::One},
        {"9600,N,8,2", true, 9600, S::Two},
        {"921600,N,8,1.5", true, 921600, S::OneAndHalf},
        {"250000,N,8,1", true, 250000, S::One},
        {"0,N,8,1", false, 0, S::One},
        {"-9600,N,8,1", false, 0, S::One},
        {"abc,N,8,1", false, 0, S::One},
        {",N,8,1", false, 0, S::One},
        {" 9600,N,8,1", false, 0, S::One},
        {"9600,N,8,3", false, 0, S::One},
        {"9600,N,8,", false, 0, S::One},
        {"99999999999,N,8,1", false, 0, S::One},
        {"9600,N,8,1,", false, 0, S::One},
    };
    for (const Case& c : cases) {
        const auto s = parseLineSettings(QString::fromUtf8(c.text));
        // ASSERT ends the test on a mismatch, so s is only dereferenced when it holds a value.
        ASSERT_EQ(s.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s->baud, c.baud) << c.text;
            EXPECT_EQ(s->stop, c.stop) << c.text;
        }
    }
}

TEST(PortToOpen, TheNameItselfNotAPortNumber)
{
    // Names pass through unchanged, paths included. LPT names in either case, "Combo7", an empty
    // name, a blank and "Err " all yield nothing.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"COM3", "COM3"},  {"COM123", "COM123"}, {"ttyUSB0", "ttyUSB0"}, {"/dev/pts/4", "/dev/pts/4"},
        {"LPT1", nullptr}, {"lpt2", nullptr},    {"Combo7", nullptr},    {"", nullptr},
        {" ", nullptr},    {"Err ", nullptr},
    };
    for (auto [in, out] : cases) {
        const auto p = portToOpen(QString::fromUtf8(in));
        // A null expected name marks a case that must produce no port at all.
        if (!out)
            EXPECT_FALSE(p.has_value()) << in;
        else
            EXPECT_EQ(p.value_or("<none>"), QString::fromUtf8(out)) << in;
    }
}

TEST(PortControlLogic, OpenCloseAndEveryFailureGivesOneBox)
{
    FakeSerialPort port;
    RecordingDialogs dialogs;
    PortControl pc(port, dialogs);
    // The fields are the port name, baud text, stop-bit text and the name the box shows.
    OpenRequest ok{"COM3", "115200", "1", "USB (COM3)"};
    EXPECT_TRUE(pc.toggle(ok));
    EXPECT_EQ(port.lastName, "COM3");
    EXPECT_EQ(port.lastSettings, (LineSettings{115200, LineSettings::Stop::One}));
    EXPECT_FALSE(pc.toggle(ok));  // second click closes, without a box
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    struct Case {
        const char* what;
        OpenRequest r;
        bool refuse;
    };
    // Only the first case reaches the fake's refusal through refuseOpen. Every case expects the
    // same box text built from shownName, so "no port listed" reports COM1 rather than Combo7.
    const std::vector<Case> failures = {
        {"port missing or busy", {"COM9", "115200", "1", "COM9"}, true},
        {"parallel port", {"LPT1", "115200", "1", "LPT1"}, false},
        {"no port listed", {"Combo7", "115200", "1", "COM1"}, false},
        {"baud not a number", {"COM3", "fast", "1", "COM3"}, false},
        {"baud zero", {"COM3", "0", "1", "COM3"}, false},
        {"stop bits", {"COM3", "9600", "3", "COM3"}, false},
    };
    for (const Case& c : failures) {
        // Cleared per case so the size check counts only this case's boxes.
        dialogs.boxes.clear();
        port.refuseOpen = c.refuse;
        EXPECT_FALSE(pc.toggle(c.r)) << c.what;
        EXPECT_FALSE(port.isOpen()) << c.what;
        ASSERT_EQ(dialogs.boxes.size(), 1) << c.what;
        EXPECT_EQ(dialogs.boxes[0].text, "串口 " + c.r.shownName + " 不存在或被占用!") << c.what;
        EXPECT_EQ(dialogs.boxes[0].title, "错误提示！");
        EXPECT_EQ(dialogs.boxes[0].icon, IDialogs::Icon::Critical);
    }
    port.refuseOpen = false;

    // A device that vanishes while it is being opened is one failure, one box, whether the open
    // then fails or not.
    for (const bool openFails : {true, false}) {
        dialogs.boxes.clear();
        port.failWhileOpening = true;
        port.refuseOpen = openFails;
        EXPECT_FALSE(pc.toggle(ok)) << openFails;
        EXPECT_FALSE(port.isOpen()) << openFails;
        EXPECT_EQ(dialogs.boxes.size(), 1) << openFails;
        // Reopening quietly after such a failure neither succeeds nor adds a second box.
        EXPECT_FALSE(pc.reopenQuietly()) << openFails;
        EXPECT_EQ(dialogs.boxes.size(), 1) << openFails;
    }
    port.failWhileOpening = false;
    port.refuseOpen = false;

    // The line failing while open closes the port and tells the user once.
    dialogs.boxes.clear();
    ASSERT_TRUE(pc.toggle(ok));
    emit port.failed();
    // The second failed(), arriving on an already closed port, must not add a box.
    emit port.failed();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(dialogs.boxes.size(), 1);
}

TEST(PortControlWindow, CaptionFollowsState)
{
    WindowFixture f;
    f.make();
    auto* button = f.w<QAbstractButton>(ui::Command1);
    EXPECT_EQ(button->text(), "打开串口");
    f.openPort("COM3");
    EXPECT_TRUE(f.port.isOpen());
    EXPECT_EQ(button->text(), "关闭串口");
    emit f.port.failed();
    EXPECT_EQ(button->text(), "打开串口");
    EXPECT_EQ(f.dialogs.boxes.size(), 1);
    // A refused open from the window keeps the caption and adds exactly one more box, two in all.
    f.port.refuseOpen = true;
    f.openPort("COM3");
    EXPECT_EQ(button->text(), "打开串口");
    EXPECT_EQ(f.dialogs.boxes.size(), 2);
}
