// The serial data page built and driven without a window: a bare widget holds the form, the
// console runs on fakes, and the page gets only the context the window would give it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "console/console.h"
#include "fakes.h"
#include "form/form.h"
#include "form/names.h"
#include "logview/log_view.h"
#include "serial/port_control.h"
#include "views/serial_data_page.h"

using namespace wn;
using namespace wn::test;

namespace {

struct BareDataPage {
    FakeSerialPort port;
    RecordingDialogs dialogs;
    QWidget root;
    form::Form form{&root};
    QTimer timer2, timer6;
    std::unique_ptr<LogView> sendLog, receiveLog;
    PortControl control{port, dialogs};
    std::unique_ptr<Console> console;

    BareDataPage()
    {
        // The frames the window's skeleton would hold, and the page Command81 stands on.
        using form::Kind;
        form.build({
            {Kind::Frame, "Frame32", "Form1", "数据发送窗口", 120, 360, 5775, 6135},
            {Kind::Frame, "Frame33", "Form1", "数据接收窗口", 6000, 360, 5775, 6975},
            {Kind::Frame, "Frame30", "Form1", "请空数据", 6000, 7560, 3015, 855},
            {Kind::Frame, "Frame29", "Form1", "发送与接收计数", 6000, 8520, 3015, 735},
            {Kind::Frame, "Frame31", "Form1", "", 120, 6480, 5775, 2775},
        });
        form.addAs(QStringLiteral("SSTab1/5"), new QWidget(&root));
        buildSerialDataPage(form);
        sendLog = std::make_unique<LogView>(form.get<QPlainTextEdit>(ui::Text24));
        receiveLog = std::make_unique<LogView>(form.get<QPlainTextEdit>(ui::Text25));
        console = std::make_unique<Console>(port, control, dialogs, *sendLog, *receiveLog);
        timer2.setInterval(5);
        const ViewContext context{
            root, form, *console, control, dialogs, [this](const QString& name) {
                return name == QLatin1String("Timer2") ? &timer2 : name == QLatin1String("Timer6") ? &timer6 : nullptr;
            }};
        wireSerialDataPage(context, *sendLog, *receiveLog);
    }
    template <class T> T* w(form::Name<T> name) { return form.get(name); }
    void open()
    {
        ASSERT_TRUE(control.toggle({QStringLiteral("COM3"), QStringLiteral("115200"), QStringLiteral("1"), {}}));
    }
};

}  // namespace

// Text sending, the counters on the timer's tick and the clear buttons, with no window at all.
TEST(DataPageAlone, SendsCountsAndClearsThroughItsContext)
{
    BareDataPage p;
    p.open();
    p.w<QPlainTextEdit>(ui::Text23)->setPlainText(QStringLiteral("AT\nAT+GMR"));
    p.w<QPushButton>(ui::Command85)->click();
    EXPECT_EQ(p.port.written, QByteArray("AT\r\nAT+GMR"));  // every line break goes out as CR LF
    p.port.receive("OK\r\n");
    p.timer2.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.w<QLabel>(ui::Label31)->text() == QStringLiteral("发送：10"); }, 2000))
        << p.w<QLabel>(ui::Label31)->text().toStdString();
    EXPECT_EQ(p.w<QLabel>(ui::Label32)->text(), QStringLiteral("接收：4"));

    p.receiveLog->flush();
    EXPECT_FALSE(p.receiveLog->text().isEmpty());
    EXPECT_FALSE(p.sendLog->text().isEmpty());
    p.w<QPushButton>(ui::Command84)->click();
    EXPECT_TRUE(p.receiveLog->text().isEmpty());
    EXPECT_FALSE(p.sendLog->text().isEmpty());
    p.w<QPushButton>(ui::Command83)->click();
    EXPECT_TRUE(p.sendLog->text().isEmpty());

    p.w<QPushButton>(ui::Command82)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.w<QLabel>(ui::Label31)->text() == QStringLiteral("发送：0"); }, 2000));
}

// AT发送 paces its packet on the Timer6 the context names: both send buttons wait for it.
TEST(DataPageAlone, PacketWaitsOnTheContextsTimer)
{
    BareDataPage p;
    p.open();
    p.w<QPlainTextEdit>(ui::Text23)->setPlainText(QStringLiteral("hello"));
    p.w<QLineEdit>(ui::Text22)->setText(QStringLiteral("20"));
    p.w<QPushButton>(ui::Command86)->click();
    EXPECT_EQ(p.port.written, QByteArray("AT+CIPSEND=5\r\n"));
    EXPECT_TRUE(p.timer6.isActive());
    EXPECT_FALSE(p.w(ui::Command85)->isEnabled());
    EXPECT_FALSE(p.w(ui::Command86)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.w(ui::Command86)->isEnabled(); }, 2000));
    EXPECT_EQ(p.port.written, QByteArray("AT+CIPSEND=5\r\nhello\r\n"));
    EXPECT_TRUE(p.w(ui::Command85)->isEnabled());
}
