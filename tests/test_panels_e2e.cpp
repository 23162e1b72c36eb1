#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRadioButton>

#include "form/names.h"
#include "logview/log_view.h"
#include "platform/serial_port.h"
#include "pty_pair.h"
#include "sim/module.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// The simulated module on the far side of a pseudo-terminal, on a clock the test moves: the
// test sees every byte the console writes before the module does, and a slow answer (joining
// an access point) arrives at once.
class ModuleOnPty {
public:
    PtyPair pty;
    SimModule module;

    // One command line as it came over the wire; the module's whole answer goes back.
    QByteArray relayLine()
    {
        QByteArray line;
        QElapsedTimer t;
        t.start();
        while (!line.endsWith("\r\n") && t.elapsed() < 3000)
            line += pty.readFromPort(1, 100);
        module.feed(line, now_);
        now_ += 10'000;
        pty.writeToPort(module.takeOutput(now_));
        return line;
    }

private:
    qint64 now_ = 0;
};

}  // namespace

TEST(PanelsEndToEnd, OneButtonOfEachPageOverAPtyToTheSimulatedModule)
{
    ModuleOnPty sim;
    WN_REQUIRE_PTY(sim.pty);
    QtSerialPort port;
    FakePortEnumerator enumerator;
    enumerator.list = {DeviceRecord{true, "sim (" + sim.pty.slavePath() + ")", true, sim.pty.slavePath()}};
    RecordingDialogs dialogs;
    RecordingUrlOpener urls;
    FakePictureLoader pictures;
    MainWindow w(Services{&port, &enumerator, &dialogs, &urls, &pictures, QDir::tempPath() + "/wn-none"});
    w.startUp();
    w.form().get<QAbstractButton>(ui::Command1)->click();
    ASSERT_TRUE(port.isOpen());

    struct Step {
        const char* page;
        form::Name<QAbstractButton> button;
        QByteArray wire;
        QStringList answer;  // what the receive log gains, in this order
    };
    const Step steps[] = {
        {"常用命令", ui::Command44, "AT\r\n", {"AT\n", "OK\n"}},
        {"GPIO应用", ui::Command64, "AT+CIOREAD=0\r\n", {"AT+CIOREAD=0\n", "+CIOREAD:1\n", "OK\n"}},
        {"WIFI设置",
         ui::Command21,
         "AT+CWJAP=\"WN7330\",\"5820417396\"\r\n",
         {"AT+CWJAP=\"WN7330\",\"5820417396\"\n", "WIFI CONNECTED\n", "WIFI GOT IP\n", "OK\n"}},
        {"网络应用", ui::Command74, "AT+PING=\"www.baidu.com\"\r\n", {"AT+PING=\"www.baidu.com\"\n", "+", "OK\n"}},
        {"基本设置", ui::Command17, "ATE0\r\n", {"ATE0\n", "OK\n"}},
    };
    w.form().get<QRadioButton>(ui::Option6)->setChecked(true);
    quint64 sent = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.page);
        const qsizetype before = w.receiveLog()->text().size();
        w.form().get(s.button)->click();
        EXPECT_EQ(sim.relayLine(), s.wire);
        sent += s.wire.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.console().sentBytes() == sent; }, 1000)) << w.console().sentBytes();
        // Wait for the last piece of the answer, then check the pieces come in order.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w.receiveLog()->text().mid(before).endsWith(s.answer.last()); }, 3000));
        const QString got = w.receiveLog()->text().mid(before);
        qsizetype at = 0;
        for (const QString& piece : s.answer) {
            at = got.indexOf(piece, at);
            EXPECT_GE(at, 0) << piece.toStdString() << " in " << got.toStdString();
        }
    }
    // Echo is off now: the next answer comes without the command.
    const qsizetype before = w.receiveLog()->text().size();
    w.form().get<QAbstractButton>(ui::Command44)->click();
    EXPECT_EQ(sim.relayLine(), "AT\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.receiveLog()->text().mid(before).endsWith("OK\n"); }, 3000));
    EXPECT_FALSE(w.receiveLog()->text().mid(before).contains("AT"));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(sim.pty.drain(50), QByteArray());
}
