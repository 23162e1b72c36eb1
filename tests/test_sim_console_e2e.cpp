// The console window, offscreen, against the simulated module on its pseudo-terminal: the
// way a user tries the console without hardware (./run --simulate).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTabWidget>

#include "cli/simulated_port.h"
#include "form/names.h"
#include "pty_pair.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

TEST(SimulatedModuleConsole, ListedOpenedAnswersAtAndTakesAPacket)
{
    WN_SKIP_WITHOUT_PTYS();
    SimulatedPort sim;
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();

    FakePortEnumerator none;
    ExtraPortEnumerator withSim(none, sim.record());
    RealPortWindow rw({}, &withSim);
    MainWindow& w = *rw.window;
    QtSerialPort& port = rw.port;
    RecordingDialogs& dialogs = rw.dialogs;
    auto& form = w.form();
    auto log = [&] { return w.receiveLog()->text(); };

    // Listed last as the simulated module, its device path in the hidden list.
    EXPECT_EQ(form.get<QComboBox>(ui::Combo1)->currentText(), "WN7330 模拟模块 (" + sim.devicePath() + ")");
    EXPECT_EQ(form.get<QComboBox>(ui::Combo7)->currentText(), sim.devicePath());

    form.get<QAbstractButton>(ui::Command1)->click();
    ASSERT_TRUE(port.isOpen()) << (dialogs.boxes.isEmpty() ? "" : dialogs.boxes[0].text.toStdString());

    form.get<QAbstractButton>(ui::Command44)->click();  // 测试AT
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("AT\n\nOK\n"); }, 3000)) << log().toStdString();

    // A link to the module's own network needs no access point; then "AT发送" with the
    // default text announces 22 bytes and the module takes them.
    form.get<QLineEdit>(ui::Text8)->setText("192.168.4.2");
    form.get<QAbstractButton>(ui::Command16)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("CONNECT"); }, 3000)) << log().toStdString();
    form.get<QAbstractButton>(ui::Command86)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("SEND OK"); }, 5000)) << log().toStdString();
    EXPECT_TRUE(log().contains("AT+CIPSEND=22")) << log().toStdString();
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    form.get<QAbstractButton>(ui::Command1)->click();
    EXPECT_FALSE(port.isOpen());
}
