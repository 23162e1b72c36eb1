// Control lines, line format and the typed text's line end: the sequences on a fake clock, the
// control over a fake port, the window's menus and what they remember.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <map>

#include "app/line_control_view.h"
#include "app/session_view.h"
#include "linectl/line_control.h"
#include "serial/port_control.h"
#include "sim/module.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// Time that moves only when the test says so.
struct FakeClock {
    qint64 now = 0;
    std::multimap<qint64, std::function<void()>> due;
    Schedule schedule()
    {
        return [this](int ms, std::function<void()> fn) { due.emplace(now + ms, std::move(fn)); };
    }
    void advance(qint64 ms)
    {
        const qint64 end = now + ms;
        while (!due.empty() && due.begin()->first <= end) {
            auto it = due.begin();
            now = it->first;
            auto fn = std::move(it->second);
            due.erase(it);
            fn();
        }
        now = end;
    }
};

struct FakeOwner : IPortOwner {
    void fail() override {}
};

// The port's line levels after each change, with the time it happened.
struct Level {
    qint64 at;
    bool dtr, rts;
    bool operator==(const Level&) const = default;
};
[[maybe_unused]] void PrintTo(const Level& l, std::ostream* os)
{
    *os << l.at << "ms D" << l.dtr << " R" << l.rts;
}

}  // namespace

TEST(LineSequence, StepsComeInOrderWithTheirHolds)
{
    struct Case {
        const char* name;
        QList<LineStep> steps;
        QList<Level> want;  // from DTR on, RTS off
    } cases[] = {
        // RTS pulses, DTR stays as it was.
        {"reset", resetPulse(), {{0, true, true}, {kResetPulseMs, true, false}}},
        // EN held low, then EN rises while GPIO0 is low, then both released.
        {"download",
         downloadModeSequence(),
         {{0, false, true}, {kBootResetMs, true, false}, {kBootResetMs + kBootSelectMs, false, false}}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        bool dtr = true, rts = false, done = false;
        QList<Level> got;
        LineSequencePlayer player(clock.schedule(), [&](const LineStep& s) {
            dtr = s.dtr.value_or(dtr);
            rts = s.rts.value_or(rts);
            got.append({clock.now, dtr, rts});
        });
        ASSERT_TRUE(player.play(c.steps, [&] { done = true; })) << c.name;
        EXPECT_EQ(got.size(), 1) << c.name << ": the first step at once, the rest on the clock";
        EXPECT_FALSE(player.play(c.steps)) << c.name << ": one sequence at a time";
        clock.advance(1000);
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_TRUE(done) << c.name;
        EXPECT_FALSE(player.playing()) << c.name;
    }
    EXPECT_EQ(kResetPulseMs, 100);
}

TEST(LineControl, ChoicesAppliedAtOpenAndAtOnceUntouchedUntilChosen)
{
    FakeSerialPort port;
    FakeOwner owner;
    FakeClock clock;
    LineControl lines(port, owner, clock.schedule());

    // Nothing chosen: the lines stay as the system leaves them.
    ASSERT_TRUE(port.open("COM3", {}));
    emit owner.openChanged(true);
    EXPECT_TRUE(port.lineLog.isEmpty());

    lines.setDtr(false);  // at once while open
    lines.setRts(true);
    EXPECT_EQ(port.lineLog, (QList<std::pair<char, bool>>{{'D', false}, {'R', true}}));
    port.close();
    emit owner.openChanged(false);
    port.lineLog.clear();

    lines.setDtr(true);  // closed: kept for the next open
    EXPECT_TRUE(port.lineLog.isEmpty());
    ASSERT_TRUE(port.open("COM3", {}));
    emit owner.openChanged(true);
    EXPECT_EQ(port.lineLog, (QList<std::pair<char, bool>>{{'D', true}, {'R', true}}));

    // Under RTS/CTS flow control the port drives RTS: not applied, not pulsed.
    port.lineLog.clear();
    lines.setRtsDrivenByFlow(true);
    lines.setRts(false);
    EXPECT_TRUE(port.lineLog.isEmpty());
    EXPECT_FALSE(lines.resetModule());
    EXPECT_FALSE(lines.refusal(true).isEmpty());
    EXPECT_TRUE(lines.sendBreak());  // the break needs no RTS
}

TEST(LineControl, SequencesAndBreakRunOnTimersAndStopWithThePort)
{
    FakeSerialPort port;
    FakeOwner owner;
    FakeClock clock;
    LineControl lines(port, owner, clock.schedule());
    QList<bool> busy;
    QObject::connect(&lines, &LineControl::busyChanged, [&](bool b) { busy.append(b); });

    EXPECT_FALSE(lines.resetModule()) << "closed";
    ASSERT_TRUE(port.open("COM3", {}));
    emit owner.openChanged(true);

    ASSERT_TRUE(lines.enterDownloadMode());
    EXPECT_FALSE(lines.resetModule()) << "busy";
    clock.advance(1000);
    EXPECT_EQ(port.lineLog,
              (QList<std::pair<char, bool>>{
                  {'D', false}, {'R', true}, {'D', true}, {'R', false}, {'D', false}, {'R', false}}));
    // The lines stay released: that is the choice shown now.
    EXPECT_EQ(lines.dtr(), false);
    EXPECT_EQ(lines.rts(), false);
    EXPECT_EQ(busy, (QList<bool>{true, false}));

    port.lineLog.clear();
    ASSERT_TRUE(lines.sendBreak());
    EXPECT_TRUE(port.breakOn);
    clock.advance(kBreakMs - 1);
    EXPECT_TRUE(port.breakOn);
    clock.advance(1);
    EXPECT_FALSE(port.breakOn);
    EXPECT_EQ(kBreakMs, 250);

    // The port closes in the middle of a pulse: nothing more is set, the control is free again.
    port.lineLog.clear();
    ASSERT_TRUE(lines.resetModule());
    port.close();
    emit owner.openChanged(false);
    EXPECT_FALSE(lines.busy());
    ASSERT_TRUE(port.open("COM3", {}));
    port.lineLog.clear();
    clock.advance(1000);
    EXPECT_TRUE(port.lineLog.isEmpty());
}

TEST(LineControl, ModemLinesPolledOnlyWhileOpen)
{
    FakeSerialPort port;
    FakeOwner owner;
    LineControl lines(port, owner);
    auto* poll = lines.findChild<QTimer*>("modemPoll");
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->interval(), LineControl::kModemPollMs);
    EXPECT_LE(LineControl::kModemPollMs, 100);
    EXPECT_FALSE(poll->isActive());

    port.modem = {true, true, false, true, false};
    ASSERT_TRUE(port.open("COM3", {}));
    emit owner.openChanged(true);
    EXPECT_TRUE(poll->isActive());
    EXPECT_EQ(lines.modemLines(), port.modem);
    port.modem.ri = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines.modemLines().ri; }, 1000));

    port.close();
    emit owner.openChanged(false);
    EXPECT_FALSE(poll->isActive());
    EXPECT_FALSE(lines.modemLines().known);
    const int reads = port.modemReads;
    QTest::qWait(250);
    EXPECT_EQ(port.modemReads, reads);
}

TEST(LineFormat, InvalidCombinationsRefusedBeforeOpeningWithTheReason)
{
    struct Case {
        int dataBits;
        QString stop;
        bool refused;
    } cases[] = {
        {5, "2", true},  // a UART would send 1.5 stop bits instead
        {5, "1", false},
        {7, "2", false},
        {8, "1.5", true},  // POSIX has no 1.5 stop bits
    };
    for (const Case& c : cases) {
        FakeSerialPort port;
        RecordingDialogs dialogs;
        PortControl control(port, dialogs);
        control.setLineFormat(c.dataBits, LineSettings::Parity::Mark, LineSettings::Flow::XonXoff);
        const bool open = control.toggle({"COM3", "9600", c.stop, "COM3"});
        EXPECT_EQ(open, !c.refused) << c.dataBits << "/" << c.stop.toStdString();
        if (c.refused) {
            EXPECT_EQ(port.openCalls, 0) << "refused before the device is touched";
            ASSERT_EQ(dialogs.boxes.size(), 1);
            EXPECT_EQ(dialogs.boxes[0].text, boxes::openErrorText("COM3"));
            EXPECT_FALSE(dialogs.boxes[0].detail.isEmpty());
        } else {
            EXPECT_EQ(port.lastSettings.dataBits, c.dataBits);
            EXPECT_EQ(port.lastSettings.parity, LineSettings::Parity::Mark);
            EXPECT_EQ(port.lastSettings.flow, LineSettings::Flow::XonXoff);
            EXPECT_EQ(port.lastSettings.baud, 9600);
        }
    }
}

namespace {

QStringList actionNames(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->menu() ? a->menu()->objectName() : a->objectName());
    return out;
}

QAction* action(MainWindow& w, const char* name)
{
    return w.findChild<QAction*>(QString::fromLatin1(name));
}

}  // namespace

TEST(LineControlWindow, DefaultsAreTheFormsOwnAndTheMenusHoldTheEntries)
{
    WindowFixture f;
    MainWindow& w = f.make();
    f.openPort();
    ASSERT_TRUE(f.port.isOpen());
    EXPECT_EQ(f.port.lastSettings, (LineSettings{115200, LineSettings::Stop::One}));
    EXPECT_TRUE(f.port.lineLog.isEmpty()) << "lines left as the system leaves them";
    EXPECT_EQ(w.console().textLineEnd(), "");

    const QStringList entries{"LineDtr", "LineRts", "ResetModule", "EnterDownloadMode", "SendBreak", "LineFormatMenu"};
    auto* frameMenu = w.findChild<QMenu*>("LineControlMenu");
    ASSERT_NE(frameMenu, nullptr);
    EXPECT_EQ(f.w("Frame3")->contextMenuPolicy(), Qt::CustomContextMenu);
    std::unique_ptr<QMenu> portMenu(w.session()->contextMenu("Combo1"));
    std::unique_ptr<QMenu> sendMenu(w.session()->contextMenu("Text23"));
    const QStringList inFrame = actionNames(frameMenu), inPortBox = actionNames(portMenu.get()),
                      inSendBox = actionNames(sendMenu.get());
    for (const QString& e : entries) {
        EXPECT_TRUE(inFrame.contains(e)) << e.toStdString();
        EXPECT_TRUE(inPortBox.contains(e)) << e.toStdString();
    }
    EXPECT_LT(inPortBox.indexOf("AutoReconnect"), inPortBox.indexOf("LineDtr"));
    EXPECT_TRUE(inSendBox.contains("LineEndMenu"));
    EXPECT_TRUE(inSendBox.contains("EnterSends"));

    // The reset pulse from the menu, on the window's own timers.
    f.port.lineLog.clear();
    action(w, "ResetModule")->trigger();
    EXPECT_FALSE(action(w, "ResetModule")->isEnabled()) << "busy while it plays";
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.port.lineLog.size() == 2; }, 2000));
    EXPECT_EQ(f.port.lineLog, (QList<std::pair<char, bool>>{{'R', true}, {'R', false}}));
    EXPECT_FALSE(action(w, "LineRts")->isChecked());
    f.click("Command1");
    EXPECT_FALSE(action(w, "ResetModule")->isEnabled()) << "closed";
}

TEST(LineControlWindow, ChoicesAreRemembered)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    {
        WindowFixture f;
        f.settings = &settings;
        MainWindow& w = f.make();
        for (const char* name : {"LineDtr", "DataBits7", "ParityEven", "FlowRtsCts", "LineEndCrLf", "EnterSends"})
            action(w, name)->trigger();
        EXPECT_FALSE(action(w, "LineRts")->isEnabled()) << "RTS belongs to the flow control";
        w.close();
    }
    WindowFixture f;
    f.settings = &settings;
    MainWindow& w = f.make();
    for (const char* name : {"DataBits7", "ParityEven", "FlowRtsCts", "LineEndCrLf", "EnterSends"})
        EXPECT_TRUE(action(w, name)->isChecked()) << name;
    EXPECT_FALSE(action(w, "LineDtr")->isChecked());
    EXPECT_EQ(w.console().textLineEnd(), "\r\n");
    f.openPort();
    EXPECT_EQ(f.port.lastSettings.dataBits, 7);
    EXPECT_EQ(f.port.lastSettings.parity, LineSettings::Parity::Even);
    EXPECT_EQ(f.port.lastSettings.flow, LineSettings::Flow::RtsCts);
    EXPECT_EQ(f.port.lineLog, (QList<std::pair<char, bool>>{{'D', false}})) << "DTR applied at open, RTS untouched";
}

TEST(LineControlWindow, LineEndAndEnterToSend)
{
    WindowFixture f;
    MainWindow& w = f.make();
    f.openPort();
    auto* box = f.w<QPlainTextEdit>("Text23");
    box->setPlainText("AT");
    action(w, "LineEndCr")->trigger();
    f.click("Command85");
    EXPECT_EQ(f.port.written, "AT\r");
    EXPECT_EQ(w.console().sentBytes(), 3u);

    // Enter is a new line until "回车发送" is chosen.
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(f.port.written, "AT\r");
    box->setPlainText("A");
    box->moveCursor(QTextCursor::End);
    action(w, "EnterSends")->trigger();
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_B);
    EXPECT_EQ(f.port.written, "AT\r");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(f.port.written, "AT\rA\r\nb\r");
    EXPECT_EQ(w.console().sentBytes(), 8u);

    // AT发送 sends the box's text as it always did.
    f.port.written.clear();
    box->setPlainText("xy");
    f.w<QLineEdit>("Text22")->setText("0");
    f.click("Command86");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.port.written.contains("xy"); }, 2000)) << f.port.written.toStdString();
    EXPECT_EQ(f.port.written, "AT+CIPSEND=2\r\nxy\r\n");
}

TEST(LineControlWindow, ModemIndicatorsWhileOpen)
{
    WindowFixture f;
    MainWindow& w = f.make();
    auto level = [&](const char* line) {
        auto* l = f.w<QLabel>(QStringLiteral("Modem") + QString::fromLatin1(line));
        return l && l->isVisibleTo(&w) ? l->property("level").toString() : QStringLiteral("hidden");
    };
    EXPECT_EQ(level("CTS"), "hidden");
    f.port.modem = {true, true, false, true, false};
    f.openPort();
    EXPECT_EQ(level("CTS"), "on");
    EXPECT_EQ(level("DSR"), "off");
    EXPECT_EQ(level("DCD"), "on");
    EXPECT_EQ(level("RI"), "off");
    f.port.modem = {};  // a port that cannot tell
    EXPECT_TRUE(QTest::qWaitFor([&] { return level("RI") == "unknown"; }, 1000));
    EXPECT_EQ(level("CTS"), "unknown");
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
    f.click("Command1");
    EXPECT_EQ(level("DSR"), "hidden");
}

TEST(SimulatedBoard, ResetPinSilencesThenBootsAndBootPinWaitsForADownload)
{
    SimModule m;
    auto answer = [&m](qint64 at) {
        m.feed("AT\r\n", at);
        return m.takeOutput(at + 50);
    };
    ASSERT_TRUE(answer(0).contains("OK"));

    // RTS alone asserted holds EN low: silent and deaf for as long as it lasts.
    m.setControlLines(false, true, 100);
    EXPECT_TRUE(m.heldInReset());
    EXPECT_EQ(answer(200), "");
    EXPECT_EQ(m.takeOutput(5000), "");
    // Released: nothing for the boot delay, then the banner and "ready", then AT again.
    m.setControlLines(false, false, 5000);
    EXPECT_EQ(m.takeOutput(5000 + 299), "");
    const QByteArray boot = m.takeOutput(5000 + 400);
    EXPECT_TRUE(boot.contains("wn7330 boot")) << boot.toStdString();
    EXPECT_TRUE(boot.endsWith("\r\nready\r\n")) << boot.toStdString();
    EXPECT_TRUE(answer(5500).contains("OK"));

    // EN rising while GPIO0 is low: download mode, AT ignored until the next reset.
    m.setControlLines(false, true, 6000);
    m.setControlLines(true, false, 6100);
    m.setControlLines(false, false, 6150);
    EXPECT_TRUE(m.downloadMode());
    EXPECT_TRUE(m.takeOutput(7000).contains("waiting for host"));
    EXPECT_EQ(answer(7000), "");
    m.setControlLines(false, true, 8000);
    m.setControlLines(false, false, 8100);
    EXPECT_FALSE(m.downloadMode());
    EXPECT_TRUE(m.takeOutput(9000).contains("ready"));
    EXPECT_TRUE(answer(9000).contains("OK"));
}
