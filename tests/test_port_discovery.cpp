/*
 * Checks how a list of device records becomes the two parallel port lists and a text report, and
 * how the main window uses them. buildPortListing returns friendly names, port names and a report
 * line per device. The window fills Combo1 with the friendly names and the hidden Combo7 with the
 * port names at start-up and on each Command28 rescan. Command1 then opens the port at Combo7's
 * matching entry.
 */
#include <gtest/gtest.h>

#include "form/names.h"
#include "serial/port_discovery.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {
// Sets only the two names; every other field keeps DeviceRecord's defaults unless a test changes
// its own copy.
DeviceRecord dev(const QString& friendly, const QString& port)
{
    DeviceRecord d;
    d.friendlyName = friendly;
    d.portName = port;
    return d;
}
}  // namespace

TEST(PortListing, BuildsListsAndReportInPlatformOrder)
{
    struct Case {
        const char* what;
        QList<DeviceRecord> devices;
        QStringList friendly, ports;
        QString report;
    };
    // An unreadable port name is listed as "Err " (trailing space), while the friendly name and
    // report line still appear.
    DeviceRecord failed = dev("USB Serial (COM9)", "");
    failed.portNameOk = false;
    // A record with no friendly name stops the listing, so in the last case B on COM4 is dropped
    // too.
    DeviceRecord ender = dev("", "COM7");
    ender.hasFriendlyName = false;
    const std::vector<Case> cases = {
        {"none", {}, {}, {}, ""},
        {"two, COM3 first",
         {dev("USB-SERIAL CH340 (COM3)", "COM3"), dev("通信端口 (COM1)", "COM1")},
         {"USB-SERIAL CH340 (COM3)", "通信端口 (COM1)"},
         {"COM3", "COM1"},
         "PortName: COM3\t-> FriendlyName: USB-SERIAL CH340 (COM3)\r\nPortName: COM1\t-> FriendlyName: 通信端口 "
         "(COM1)\r\n"},
        {"port name unreadable",
         {failed},
         {"USB Serial (COM9)"},
         {"Err "},
         "PortName: Err \t-> FriendlyName: USB Serial (COM9)\r\n"},
        {"a device without friendly name ends the list",
         {dev("A (COM2)", "COM2"), ender, dev("B (COM4)", "COM4")},
         {"A (COM2)"},
         {"COM2"},
         "PortName: COM2\t-> FriendlyName: A (COM2)\r\n"},
    };
    for (const Case& c : cases) {
        const PortListing l = buildPortListing(c.devices);
        EXPECT_EQ(l.friendlyNames, c.friendly) << c.what;
        EXPECT_EQ(l.portNames, c.ports) << c.what;
        EXPECT_EQ(l.report, c.report) << c.what;
    }
}

TEST(PortListWindow, StartUpScanAndChoice)
{
    WindowFixture f;
    // Filled before make(), since the start-up scan reads the enumerator when the window is built.
    f.enumerator.list = {dev("USB-SERIAL CH340 (COM3)", "COM3"), dev("通信端口 (COM1)", "COM1")};
    MainWindow& w = f.make();
    auto* combo1 = f.w<QComboBox>(ui::Combo1);
    auto* combo7 = f.w<QComboBox>(ui::Combo7);
    EXPECT_EQ(combo1->count(), 2);
    EXPECT_EQ(combo7->count(), 2);
    EXPECT_EQ(combo1->currentText(), "USB-SERIAL CH340 (COM3)");
    EXPECT_EQ(combo7->currentText(), "COM3");
    // ckxx() holds the report text.
    EXPECT_TRUE(w.ckxx().startsWith("PortName: COM3\t"));
    EXPECT_FALSE(combo7->isVisible());

    // An immediate open uses the first device.
    f.click(ui::Command1);
    EXPECT_EQ(f.port.lastName, "COM3");
    // Command1 toggles, so the second click closes the port before the next check.
    f.click(ui::Command1);

    // Choosing the second friendly name picks the second port.
    combo1->setCurrentIndex(1);
    // Emitting activated stands for the user's choice; only then does Combo7 follow to index 1,
    // COM1.
    emit combo1->activated(1);
    EXPECT_EQ(combo7->currentText(), "COM1");
    f.click(ui::Command1);
    EXPECT_EQ(f.port.lastName, "COM1");
    f.click(ui::Command1);

    // Rescans do not double the lists.
    f.click(ui::Command28);
    f.click(ui::Command28);
    EXPECT_EQ(combo1->count(), 2);
    EXPECT_EQ(combo7->count(), 2);
    // A rescan resets the choice to the first device, even after COM1 was picked.
    EXPECT_EQ(combo7->currentText(), "COM3");

    // Nothing left after a scan: both lists and texts empty.
    f.enumerator.list.clear();
    f.click(ui::Command28);
    EXPECT_EQ(combo1->count(), 0);
    EXPECT_EQ(combo1->currentText(), "");
    EXPECT_EQ(combo7->currentText(), "");
    EXPECT_EQ(w.ckxx(), "");
}

TEST(PortListWindow, NoPortAtStartUpKeepsDesignTextsAndOpenFails)
{
    WindowFixture f;
    f.make();
    // With no devices the combos keep their design texts. Opening "COM1" then fails with the box
    // before any open call reaches the port.
    EXPECT_EQ(f.w<QComboBox>(ui::Combo1)->currentText(), "COM1");
    EXPECT_EQ(f.w<QComboBox>(ui::Combo7)->currentText(), "Combo7");
    f.click(ui::Command1);
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_EQ(f.dialogs.boxes[0].text, "串口 COM1 不存在或被占用!");
    EXPECT_EQ(f.port.openCalls, 0);
}
