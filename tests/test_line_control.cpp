// Control lines, line format and the typed text's line end: the sequences on a fake clock, the
// control over a fake port, the window's menus and what they remember.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QStatusBar>
#include <map>

#include "form/names.h"
#include "linectl/line_control.h"
#include "serial/port_control.h"
#include "sim/module.h"
#include "views/line_control_view.h"
#include "views/session_view.h"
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

// Every sequence of every wiring from every start state (the chosen lines), written out: each
// ends in the chosen state, or with the reset let go where the choice would hold it.
TEST(LineSequence, EachWiringsTableFromEveryStartState)
{
    using S = QList<LineStep>;
    const ControlLines d00{false, false}, d01{false, true}, d10{true, false}, d11{true, true};
    struct Case {
        Wiring wiring;
        ControlLines start;
        S reset, download;
    } cases[] = {
        // The two-transistor circuit: EN low on DTR=0 RTS=1; both released while the boot pins
        // are read; GPIO0 low on DTR=1 RTS=0 as EN rises for the download.
        {Wiring::AutoReset, d00, S{{0, 1, 100}, {0, 0, 0}}, S{{0, 1, 100}, {1, 0, 50}, {0, 0, 0}}},
        {Wiring::AutoReset, d01, S{{0, 1, 100}, {0, 0, 0}}, S{{0, 1, 100}, {1, 0, 50}, {0, 0, 0}}},
        {Wiring::AutoReset, d10, S{{0, 1, 100}, {0, 0, 50}, {1, 0, 0}}, S{{0, 1, 100}, {1, 0, 0}}},
        {Wiring::AutoReset, d11, S{{0, 1, 100}, {0, 0, 50}, {1, 1, 0}}, S{{0, 1, 100}, {1, 0, 50}, {1, 1, 0}}},
        // One line to EN: the other keeps its chosen level throughout; no download.
        {Wiring::RtsToEn, d00, S{{0, 1, 100}, {0, 0, 0}}, S{}},
        {Wiring::RtsToEn, d01, S{{0, 1, 100}, {0, 0, 0}}, S{}},
        {Wiring::RtsToEn, d10, S{{1, 1, 100}, {1, 0, 0}}, S{}},
        {Wiring::RtsToEn, d11, S{{1, 1, 100}, {1, 0, 0}}, S{}},
        {Wiring::DtrToEn, d00, S{{1, 0, 100}, {0, 0, 0}}, S{}},
        {Wiring::DtrToEn, d01, S{{1, 1, 100}, {0, 1, 0}}, S{}},
        {Wiring::DtrToEn, d10, S{{1, 0, 100}, {0, 0, 0}}, S{}},
        {Wiring::DtrToEn, d11, S{{1, 1, 100}, {0, 1, 0}}, S{}},
        {Wiring::None, d11, S{}, S{}},
    };
    for (const Case& c : cases) {
        const std::string what =
            wiringKey(c.wiring).toStdString() + " from " + std::to_string(c.start.dtr) + std::to_string(c.start.rts);
        EXPECT_EQ(resetSequence(c.wiring, c.start), c.reset) << what;
        EXPECT_EQ(downloadSequence(c.wiring, c.start), c.download) << what;
        // No step but the last holds the module in reset for nothing, and the end runs it.
        for (const S& seq : {c.reset, c.download}) {
            if (!seq.isEmpty()) {
                EXPECT_FALSE(holdsInReset(c.wiring, seq.last().lines())) << what;
            }
        }
    }
    EXPECT_EQ(kResetPulseMs, 100);
}

TEST(LineSequence, PlayerKeepsOrderAndHolds)
{
    FakeClock clock;
    QList<Level> got;
    bool done = false;
    LineSequencePlayer player(clock.schedule(), [&](const LineStep& s) { got.append({clock.now, s.dtr, s.rts}); });
    const QList<LineStep> steps = downloadSequence(Wiring::AutoReset, {true, true});
    ASSERT_TRUE(player.play(steps, [&] { done = true; }));
    EXPECT_EQ(got.size(), 1) << "the first step at once, the rest on the clock";
    EXPECT_FALSE(player.play(steps)) << "one sequence at a time";
    clock.advance(1000);
    EXPECT_EQ(got, (QList<Level>{{0, false, true}, {100, true, false}, {150, true, true}}));
    EXPECT_TRUE(done);
    EXPECT_FALSE(player.playing());
}

TEST(LineControl, ChoicesBothLinesInOneStepAtOpenAndAtOnce)
{
    FakeSerialPort port;
    FakeOwner owner;
    FakeClock clock;
    LineControl lines(port, owner, clock.schedule());
    auto open = [&] {
        LineSettings s;
        s.linesAtOpen = lines.linesAtOpen();
        ASSERT_TRUE(port.open("COM3", s));
        emit owner.openChanged(true);
    };

    // Nothing chosen: the open leaves the lines as the system leaves them, the levels are read.
    port.systemLines = {false, true};
    open();
    EXPECT_TRUE(port.controlLog.isEmpty());
    EXPECT_EQ(lines.lines(), (ControlLines{false, true}));

    // Choosing one line chooses both, at the levels they have: one step each.
    lines.setDtr(true);
    EXPECT_EQ(lines.rts(), true);
    lines.setRts(false);
    EXPECT_EQ(port.controlLog, (QList<ControlLines>{{true, true}, {true, false}}));
    port.close();
    emit owner.openChanged(false);
    port.controlLog.clear();

    // Closed: kept for the next open, which sets both in its first step.
    lines.setDtr(false);
    EXPECT_TRUE(port.controlLog.isEmpty());
    EXPECT_EQ(lines.linesAtOpen(), (ControlLines{false, false}));
    port.systemLines = {true, true};
    open();
    EXPECT_EQ(port.controlLog, (QList<ControlLines>{{false, false}}));
    port.close();
    emit owner.openChanged(false);

    // "不改变": the open sets nothing; the lines as read become the choice shown.
    port.controlLog.clear();
    lines.setKeepLinesAtOpen(true);
    EXPECT_EQ(lines.linesAtOpen(), std::nullopt);
    open();
    EXPECT_TRUE(port.controlLog.isEmpty());
    EXPECT_EQ(lines.lines(), (ControlLines{true, true}));
    EXPECT_EQ(lines.dtr(), true);
    EXPECT_EQ(lines.rts(), true);
    lines.setKeepLinesAtOpen(false);

    // Under RTS/CTS flow control the port drives RTS: kept, and a sequence needing it refused.
    port.controlLog.clear();
    lines.setRtsDrivenByFlow(true);
    lines.setRts(false);
    EXPECT_EQ(port.controlLog, (QList<ControlLines>{{true, true}})) << "DTR set, RTS left to the port";
    EXPECT_FALSE(lines.resetModule());
    EXPECT_FALSE(lines.refusal(LineControl::Action::Reset).isEmpty());
    EXPECT_TRUE(lines.sendBreak());  // the break needs no RTS
}

TEST(LineControl, RefusalsNameTheReason)
{
    FakeSerialPort port;
    FakeOwner owner;
    FakeClock clock;
    LineControl lines(port, owner, clock.schedule());
    using A = LineControl::Action;
    EXPECT_TRUE(lines.refusal(A::Reset).contains("没有打开"));
    ASSERT_TRUE(port.open("COM3", {}));
    emit owner.openChanged(true);
    EXPECT_EQ(lines.refusal(A::Reset), "");
    port.linesKnown = false;  // a pseudo-terminal
    EXPECT_TRUE(lines.refusal(A::Reset).contains("没有 DTR/RTS"));
    EXPECT_FALSE(lines.resetModule());
    EXPECT_EQ(lines.refusal(A::Break), "");
    port.linesKnown = true;
    lines.setWiring(Wiring::RtsToEn);
    EXPECT_EQ(lines.refusal(A::Reset), "");
    EXPECT_TRUE(lines.refusal(A::Download).contains("GPIO0"));
    EXPECT_FALSE(lines.wiringCan(A::Download));
    lines.setWiring(Wiring::None);
    EXPECT_FALSE(lines.wiringCan(A::Reset));
    EXPECT_FALSE(lines.resetModule());
    EXPECT_TRUE(port.controlLog.isEmpty());
    // DTR alone to EN needs no RTS: flow control is no obstacle.
    lines.setWiring(Wiring::DtrToEn);
    lines.setRtsDrivenByFlow(true);
    EXPECT_TRUE(lines.resetModule());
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

    // From the lines as the system left them (both raised): the usual board is reset.
    ASSERT_TRUE(lines.resetModule());
    EXPECT_FALSE(lines.enterDownloadMode()) << "busy";
    clock.advance(1000);
    EXPECT_EQ(port.controlLog, (QList<ControlLines>{{false, true}, {false, false}, {true, true}}));
    EXPECT_EQ(busy, (QList<bool>{true, false}));

    // A choice that holds EN low ends released: a reset button resets.
    lines.setDtr(false);
    port.controlLog.clear();
    ASSERT_TRUE(lines.enterDownloadMode());
    clock.advance(1000);
    EXPECT_EQ(port.controlLog, (QList<ControlLines>{{false, true}, {true, false}, {false, false}}));
    EXPECT_EQ(lines.dtr(), false);
    EXPECT_EQ(lines.rts(), false);

    // A choice made while a sequence plays is applied after it, not lost.
    port.controlLog.clear();
    ASSERT_TRUE(lines.resetModule());
    lines.setRts(true);
    lines.setDtr(true);
    clock.advance(1000);
    EXPECT_EQ(port.controlLog, (QList<ControlLines>{{false, true}, {false, false}, {true, true}}));
    EXPECT_EQ(lines.lines(), (ControlLines{true, true}));

    port.controlLog.clear();
    ASSERT_TRUE(lines.sendBreak());
    EXPECT_TRUE(port.breakOn);
    clock.advance(kBreakMs - 1);
    EXPECT_TRUE(port.breakOn);
    clock.advance(1);
    EXPECT_FALSE(port.breakOn);
    EXPECT_EQ(kBreakMs, 250);

    // The port closes in the middle of a pulse: nothing more is set, the control is free again.
    port.controlLog.clear();
    ASSERT_TRUE(lines.resetModule());
    port.close();
    emit owner.openChanged(false);
    EXPECT_FALSE(lines.busy());
    ASSERT_TRUE(port.open("COM3", {}));
    port.controlLog.clear();
    clock.advance(1000);
    EXPECT_TRUE(port.controlLog.isEmpty());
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

// Polled only on a port that told its lines when it opened (never on a pty or the simulated
// module), and only while someone looks; looking again reads them at once.
TEST(LineControl, ModemLinesPolledOnlyWhenReportedAndWatched)
{
    FakeSerialPort port;
    FakeOwner owner;
    LineControl lines(port, owner);
    port.modem = {};  // a pseudo-terminal: cannot tell
    ASSERT_TRUE(port.open("COM3", {}));
    emit owner.openChanged(true);
    EXPECT_FALSE(lines.polling());
    port.close();
    emit owner.openChanged(false);

    port.modem = {true, true, false, false, false};
    ASSERT_TRUE(port.open("COM3", {}));
    emit owner.openChanged(true);
    EXPECT_TRUE(lines.polling());
    lines.setWatched(false);
    EXPECT_FALSE(lines.polling());
    port.modem.dcd = true;
    const int reads = port.modemReads;
    QTest::qWait(250);
    EXPECT_EQ(port.modemReads, reads) << "nobody looks: nothing read";
    lines.setWatched(true);
    EXPECT_TRUE(lines.modemLines().dcd) << "read at once when looked at again";
    EXPECT_TRUE(lines.polling());
    port.close();
    emit owner.openChanged(false);
    EXPECT_FALSE(lines.polling());
}

// The window looks while it is shown: minimized, nothing is read.
TEST(LineControlWindow, ModemLinesNotPolledWhileMinimized)
{
    WindowFixture f;
    MainWindow& w = f.make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    f.port.modem = {true, true, false, true, false};
    f.openPort();
    auto* control = w.findChild<LineControl*>("LineControl");
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->polling(); }, 3000));
    w.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !control->polling(); }, 3000));
    w.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->polling(); }, 3000));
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
    EXPECT_TRUE(f.port.controlLog.isEmpty()) << "lines left as the system leaves them";
    EXPECT_EQ(w.console().textLineEnd(), "");

    const QStringList entries{"LineDtr",           "LineRts",   "KeepLinesAtOpen", "ResetModule",
                              "EnterDownloadMode", "SendBreak", "WiringMenu",      "LineFormatMenu"};
    auto* frameMenu = w.findChild<QMenu*>("LineControlMenu");
    ASSERT_NE(frameMenu, nullptr);
    EXPECT_EQ(f.w(ui::Frame3)->contextMenuPolicy(), Qt::CustomContextMenu);
    std::unique_ptr<QMenu> portMenu(w.session()->contextMenu(ui::Combo1));
    std::unique_ptr<QMenu> sendMenu(w.session()->contextMenu(ui::Text23));
    const QStringList inFrame = actionNames(frameMenu), inPortBox = actionNames(portMenu.get()),
                      inSendBox = actionNames(sendMenu.get());
    for (const QString& e : entries) {
        EXPECT_TRUE(inFrame.contains(e)) << e.toStdString();
        EXPECT_TRUE(inPortBox.contains(e)) << e.toStdString();
    }
    EXPECT_LT(inPortBox.indexOf("AutoReconnect"), inPortBox.indexOf("LineDtr"));
    EXPECT_TRUE(inSendBox.contains("LineEndMenu"));
    EXPECT_TRUE(inSendBox.contains("EnterSends"));

    // The reset from the menu, on the window's own timers, from the lines as Linux opens them.
    EXPECT_TRUE(action(w, "LineDtr")->isChecked());
    EXPECT_TRUE(action(w, "LineRts")->isChecked());
    action(w, "ResetModule")->trigger();
    EXPECT_FALSE(action(w, "ResetModule")->isEnabled()) << "busy while it plays";
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.port.controlLog.size() == 3; }, 2000));
    EXPECT_EQ(f.port.controlLog, (QList<ControlLines>{{false, true}, {false, false}, {true, true}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return action(w, "ResetModule")->isEnabled(); }, 2000));
    EXPECT_TRUE(action(w, "LineRts")->isChecked());

    // A sequence that cannot run says why in the status bar, not in a box.
    f.port.linesKnown = false;
    action(w, "ResetModule")->trigger();
    EXPECT_TRUE(f.w<QStatusBar>(ui::StatusBar1)->currentMessage().contains("DTR/RTS"));
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
    f.port.linesKnown = true;
    action(w, "WiringNone")->trigger();
    EXPECT_FALSE(action(w, "ResetModule")->isEnabled());
    EXPECT_FALSE(action(w, "EnterDownloadMode")->isEnabled());
    action(w, "WiringRtsToEn")->trigger();
    EXPECT_TRUE(action(w, "ResetModule")->isEnabled());
    EXPECT_FALSE(action(w, "EnterDownloadMode")->isEnabled());
    f.click(ui::Command1);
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
    EXPECT_EQ(f.port.controlLog, (QList<ControlLines>{{false, true}}))
        << "set in the open's first step, RTS the port's";
}

// Untick DTR (the usual board is then held in reset), press 复位模块, quit, start again, open:
// both lines come back exactly as the menu showed them, and the wiring and "不改变" with them.
TEST(LineControlWindow, BothLinesRestoredExactlyAfterARestart)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    {
        WindowFixture f;
        f.settings = &settings;
        MainWindow& w = f.make();
        f.openPort();
        action(w, "LineDtr")->trigger();
        action(w, "ResetModule")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return action(w, "ResetModule")->isEnabled(); }, 2000));
        EXPECT_FALSE(action(w, "LineDtr")->isChecked());
        EXPECT_FALSE(action(w, "LineRts")->isChecked()) << "released: the module runs";
        action(w, "WiringDtrToEn")->trigger();
        w.close();
    }
    for (const bool keep : {false, true}) {
        WindowFixture f;
        f.settings = &settings;
        MainWindow& w = f.make();
        EXPECT_TRUE(action(w, "WiringDtrToEn")->isChecked());
        EXPECT_EQ(action(w, "KeepLinesAtOpen")->isChecked(), keep);
        f.openPort();
        if (keep) {
            EXPECT_TRUE(f.port.controlLog.isEmpty()) << "the open changes nothing";
            EXPECT_TRUE(action(w, "LineDtr")->isChecked()) << "the menu shows the lines as read";
        } else {
            EXPECT_EQ(f.port.controlLog, (QList<ControlLines>{{false, false}}));
            EXPECT_FALSE(action(w, "LineDtr")->isChecked());
            EXPECT_FALSE(action(w, "LineRts")->isChecked());
            action(w, "KeepLinesAtOpen")->trigger();
        }
        w.close();
    }
}

// 74,880 and the rates common adapters reach, one step away in the baud box's menu; the form's
// own list as it was; the rates last opened with offered too, and remembered.
TEST(LineControlWindow, BaudMenuOffersTheBootRomsRateAndRecentRates)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    {
        WindowFixture f;
        f.settings = &settings;
        MainWindow& w = f.make();
        auto* baud = f.w<QComboBox>(ui::Combo2);
        EXPECT_EQ(baud->count(), 13);
        EXPECT_EQ(baud->findText("74880"), -1) << "the form's list is unchanged";
        std::unique_ptr<QMenu> menu(w.session()->contextMenu(ui::Combo2));
        ASSERT_NE(menu, nullptr);
        auto* rate = menu->findChild<QAction*>("Baud74880");
        ASSERT_NE(rate, nullptr);
        EXPECT_EQ(rate->parent(), menu.get()) << "in the menu itself, not a submenu";
        EXPECT_NE(menu->findChild<QAction*>("Baud2000000"), nullptr);
        EXPECT_EQ(menu->findChild<QAction*>("RecentBaud0"), nullptr) << "nothing opened yet";
        rate->trigger();
        EXPECT_EQ(baud->currentText(), "74880");
        f.openPort();
        EXPECT_EQ(f.port.lastSettings.baud, 74880);
        f.click(ui::Command1);
        baud->setEditText("9600");
        f.openPort();
        f.click(ui::Command1);
        w.close();
    }
    WindowFixture f;
    f.settings = &settings;
    MainWindow& w = f.make();
    std::unique_ptr<QMenu> menu(w.session()->contextMenu(ui::Combo2));
    ASSERT_NE(menu, nullptr);
    auto* first = menu->findChild<QAction*>("RecentBaud0");
    auto* second = menu->findChild<QAction*>("RecentBaud1");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text(), "9600");
    EXPECT_EQ(second->text(), "74880");
    second->trigger();
    EXPECT_EQ(f.w<QComboBox>(ui::Combo2)->currentText(), "74880");
}

TEST(LineControlWindow, LineEndAndEnterToSend)
{
    WindowFixture f;
    MainWindow& w = f.make();
    f.openPort();
    auto* box = f.w<QPlainTextEdit>(ui::Text23);
    box->setPlainText("AT");
    action(w, "LineEndCr")->trigger();
    f.click(ui::Command85);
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
    f.w<QLineEdit>(ui::Text22)->setText("0");
    f.click(ui::Command86);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.port.written.contains("xy"); }, 2000)) << f.port.written.toStdString();
    EXPECT_EQ(f.port.written, "AT+CIPSEND=2\r\nxy\r\n");
}

TEST(LineControlWindow, ModemIndicatorsWhileOpen)
{
    WindowFixture f;
    MainWindow& w = f.make();
    auto level = [&](form::Name<QLabel> indicator) {
        auto* l = f.w(indicator);
        return l && l->isVisibleTo(&w) ? l->property("level").toString() : QStringLiteral("hidden");
    };
    EXPECT_EQ(level(ui::ModemCTS), "hidden");
    f.port.modem = {true, true, false, true, false};
    f.openPort();
    EXPECT_EQ(level(ui::ModemCTS), "on");
    EXPECT_EQ(level(ui::ModemDSR), "off");
    EXPECT_EQ(level(ui::ModemDCD), "on");
    EXPECT_EQ(level(ui::ModemRI), "off");
    f.port.modem = {};  // a port that cannot tell
    EXPECT_TRUE(QTest::qWaitFor([&] { return level(ui::ModemRI) == "unknown"; }, 1000));
    EXPECT_EQ(level(ui::ModemCTS), "unknown");
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
    f.click(ui::Command1);
    EXPECT_EQ(level(ui::ModemDSR), "hidden");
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

// The boot ROM's banner at 74,880 baud, "ready" and what follows at the firmware's rate: a host
// reads the one its line runs at, and noise of the same length for the other.
TEST(SimulatedBoard, BannerAt74880AndReadyAtTheUartRate)
{
    for (const qint32 host : {SimModule::kBootRomBaud, 115200}) {
        SimModule m;
        m.setControlLines(false, true, 0);
        m.setControlLines(false, false, 100);
        const QByteArray out = m.takeOutput(2000, host);
        SimModule same;
        same.setControlLines(false, true, 0);
        same.setControlLines(false, false, 100);
        const QByteArray sent = same.takeOutput(2000);
        EXPECT_EQ(out.size(), sent.size()) << host;
        EXPECT_EQ(out.contains("wn7330 boot 2.1 cause:2"), host == 74880) << out.toStdString();
        EXPECT_EQ(out.contains("ready"), host == 115200) << out.toStdString();
    }
    EXPECT_EQ(SimModule().uartBaud(), 115200);
}
