/*
 * Exercises the session layer: send history, log saving, remembered settings, the live port list,
 * typed device paths and automatic reconnection. Plain-logic tests call SendHistory, logFileBytes,
 * saveLogFile, RememberedSettings, refreshPortList and portForOpen directly. Window tests build
 * MainWindow through WindowFixture, whose port, dialogs, file chooser, enumerator and watcher are
 * set by the test and record what the window did. RealPortWindow runs the window on a real
 * QtSerialPort over a PtyPair pseudo-terminal. Several tests point two windows, or a window and a
 * later one, at one settings file to check which keys each of them writes and reads back.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "form/names.h"
#include "network/network_option.h"
#include "pty_pair.h"
#include "serial/live_port_list.h"
#include "serial/reconnect.h"
#include "session/log_file.h"
#include "session/send_history.h"
#include "session/settings.h"
#include "views/network_view.h"
#include "views/session_view.h"
#include "views/topmost_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// Gives a marker instead of empty bytes on failure, so a missing file shows up in the assertion
// message and never matches an expected empty content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE in a void helper only returns from this helper, so a failed open does not stop the
// calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Collects action texts in menu order, so tests can compare both the contents and the positions of
// entries.
QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->text();
    return out;
}

// Builds the friendly name as "description (port)", the form the port box shows; device("ttyUSB1",
// "B") gives "B (ttyUSB1)", as the later assertions expect.
DeviceRecord device(const QString& port, const QString& description)
{
    return DeviceRecord{true, description + " (" + port + ")", true, port};
}

}  // namespace

// ---- send history ----

TEST(SendHistory, DistinctNewestLastCappedAndStepping)
{
    SendHistory h;
    h.add("AT");
    h.add("AT+GMR");
    h.add("");  // not kept
    h.add("AT");  // moves to the newest place
    // Entries run oldest first: the empty add was dropped and the re-added "AT" moved to the end.
    EXPECT_EQ(h.entries(), QStringList({"AT+GMR", "AT"}));

    // Stepping keeps the half-typed text and gives it back past the newest entry.
    EXPECT_EQ(h.older("draft"), "AT");
    // Only the first step's text is kept as the draft; later arguments are ignored while stepping.
    EXPECT_EQ(h.older("ignored"), "AT+GMR");
    EXPECT_EQ(h.older("ignored"), std::nullopt);  // the oldest: nowhere further
    EXPECT_EQ(h.newer(), "AT");
    EXPECT_EQ(h.newer(), "draft");
    EXPECT_EQ(h.newer(), std::nullopt);

    // Two entries plus 150 adds overflow the cap. A first entry of "50" and a last of "149" leave
    // exactly 100 entries, and both earlier entries are pushed out.
    for (int i = 0; i < 150; ++i)
        h.add(QString::number(i));
    ASSERT_EQ(h.entries().size(), SendHistory::kMaxEntries);
    EXPECT_EQ(h.entries().first(), "50");
    EXPECT_EQ(h.entries().last(), "149");
}

// ---- log saving ----

TEST(LogFile, LineEndsBecomeCrLfInUtf8)
{
    // Each line-end form (LF, CRLF, lone CR, the Unicode line separator) becomes CRLF, non-ASCII
    // text becomes its UTF-8 bytes, and empty text gives an empty file.
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {"OK\n", "OK\r\n"},
        {"a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd"},
        {QString("x") + QChar(QChar::LineSeparator) + "y", "x\r\ny"},
        {"连接\n", "\xe8\xbf\x9e\xe6\x8e\xa5\r\n"},
        {"", ""},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(logFileBytes(text), bytes) << text.toStdString();
}

TEST(LogFile, ReplacesWholeOrLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    writeFile(path, "old content");
    QString error;
    ASSERT_TRUE(saveLogFile(path, "new\n", &error)) << error.toStdString();
    // The old content is replaced entirely, not appended to.
    EXPECT_EQ(readFile(path), "new\r\n");

    // A folder in the way: the reason comes back, nothing is written.
    EXPECT_FALSE(saveLogFile(dir.path(), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(saveLogFile(dir.filePath("missing/log.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // After both failed saves, the file written earlier still holds its content.
    EXPECT_EQ(readFile(path), "new\r\n");
}

TEST(LogFile, MenuAndShortcutSaveEitherLogAndAFailureShowsTheReason)
{
    WindowFixture f;
    MainWindow& w = f.make();
    QTemporaryDir dir;
    // The port must be open for the send button to send, and so for the send log to get the text.
    f.openPort();
    f.click(ui::Command85);  // the send box's design text, raw
    f.port.receive("OK\r\n\xc1\xac\xbd\xd3\r\n");  // OK, then 连接 in GBK

    // Both logs' menus: the text box's own entries first, then ours.
    for (auto name : {ui::Text24, ui::Text25}) {
        std::unique_ptr<QMenu> menu(w.session()->contextMenu(name));
        ASSERT_TRUE(menu);
        const QStringList texts = actionTexts(menu.get());
        EXPECT_TRUE(texts.filter("Copy").size() == 1 || texts.filter("复制").size() == 1) << name;
        EXPECT_TRUE(texts.filter("Select All").size() == 1 || texts.filter("全选").size() == 1) << name;
        // Qt's built-in entries may appear in English or Chinese. value(0, fallback) takes the
        // Chinese "Select All" when the English one is absent, so the ordering check holds in
        // either locale.
        EXPECT_GT(texts.indexOf("保存为文件…"),
                  texts.indexOf(texts.filter("Select All").value(0, texts.filter("全选").value(0))))
            << name;
    }

    // The fixture's file chooser answers with this path and records each suggested file name in
    // suggestions.
    f.files.answer = dir.filePath("receive.txt");
    w.session()->findChild<QAction*>("SaveReceiveLog")->trigger();
    // The received bytes are saved as UTF-8 text with CRLF line ends.
    EXPECT_EQ(readFile(f.files.answer), "OK\r\n\xe8\xbf\x9e\xe6\x8e\xa5\r\n");
    ASSERT_EQ(f.files.suggestions.size(), 1);
    EXPECT_TRUE(f.files.suggestions[0].startsWith("接收数据_"));

    // Ctrl+S in the send log.
    auto* text24 = f.w<QPlainTextEdit>(ui::Text24);
    // The Ctrl+S shortcut reaches the log only in an active window, so the test waits for
    // activation before giving the log focus.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    text24->setFocus();
    f.files.answer = dir.filePath("send.txt");
    QTest::keyClick(text24, Qt::Key_S, Qt::ControlModifier);
    // The send log holds the design text that Command85 sent earlier, saved without a trailing
    // line end.
    EXPECT_EQ(QString::fromUtf8(readFile(f.files.answer)), "深圳市澜岳科技有限公司");

    // Cancelled: nothing happens. A write error: one box with the reason; the log stays.
    f.files.answer.clear();
    w.session()->findChild<QAction*>("SaveReceiveLog")->trigger();
    // An empty answer counts as a cancel: nothing is written and no box appears.
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
    f.files.answer = dir.filePath("no-such-folder/receive.txt");
    w.session()->findChild<QAction*>("SaveReceiveLog")->trigger();
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    // The box's text names the path that could not be written.
    EXPECT_TRUE(f.dialogs.boxes[0].text.contains(f.files.answer));
    EXPECT_EQ(f.dialogs.boxes[0].icon, IDialogs::Icon::Critical);
    // The in-memory log keeps LF line ends; only the saved file gets CRLF.
    EXPECT_EQ(f.receiveLog(), "OK\n连接\n");
}

TEST(LogFile, EndToEndOnAPty)
{
    PtyPair pty;
    WN_REQUIRE_PTY(pty);
    RealPortWindow rw({device(pty.slavePath(), "pty")});
    MainWindow& w = *rw.window;
    w.form().get<QAbstractButton>(ui::Command1)->click();
    ASSERT_TRUE(rw.port.isOpen());
    // "AT\r\r\n" checks that a lone CR followed by CRLF gives two line ends: the saved file has
    // "AT\r\n\r\n".
    const QByteArray reply = "AT\r\r\nOK\r\n+CWLAP:(3,\"\xb2\xe2\xca\xd4\",-50)\r\n";  // 测试 in GBK
    pty.writeToPort(reply);
    // Pty delivery is asynchronous, so the test waits until the console has counted every byte of
    // the reply before saving.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.console().receivedBytes() == quint64(reply.size()); }, 3000));

    QTemporaryDir dir;
    rw.files.answer = dir.filePath("r.log");
    w.session()->findChild<QAction*>("SaveReceiveLog")->trigger();
    EXPECT_EQ(QString::fromUtf8(readFile(rw.files.answer)), "AT\r\n\r\nOK\r\n+CWLAP:(3,\"测试\",-50)\r\n");
}

// ---- send history in the window ----

TEST(SendHistory, BothSendButtonsRecordAndCtrlUpDownStep)
{
    WindowFixture f;
    MainWindow& w = f.make();
    auto* box = f.w<QPlainTextEdit>(ui::Text23);
    f.click(ui::Command85);  // port closed: nothing sent, nothing kept
    EXPECT_TRUE(w.session()->history().entries().isEmpty());
    // Discards any box the closed-port click raised, so it cannot mix with later checks.
    f.dialogs.boxes.clear();

    f.openPort();
    box->setPlainText("AT");
    f.click(ui::Command85);
    box->setPlainText("DATA");
    f.click(ui::Command86);
    // Both send buttons record into the same history, oldest first.
    EXPECT_EQ(w.session()->history().entries(), QStringList({"AT", "DATA"}));

    box->setPlainText("typing");
    QTest::keyClick(box, Qt::Key_Up, Qt::ControlModifier);
    // The first Ctrl+Up keeps "typing" as the draft and shows the newest entry.
    EXPECT_EQ(box->toPlainText(), "DATA");
    QTest::keyClick(box, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), "AT");
    QTest::keyClick(box, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Down, Qt::ControlModifier);
    // The first Ctrl+Down goes back to "DATA", and the second steps past the newest entry to the
    // draft.
    EXPECT_EQ(box->toPlainText(), "typing");

    // The send box's menu offers the entries, newest first.
    std::unique_ptr<QMenu> menu(w.session()->contextMenu(ui::Text23));
    // The submenu is found by object name; its order is the reverse of entries().
    auto* sub = menu->findChild<QMenu*>("HistoryMenu");
    ASSERT_TRUE(sub);
    EXPECT_EQ(actionTexts(sub), QStringList({"DATA", "AT"}));
    // The action at index 1 is "AT", and triggering it puts that entry into the send box.
    sub->actions().at(1)->trigger();
    EXPECT_EQ(box->toPlainText(), "AT");
}

// ---- remembered settings ----

TEST(RememberedSettings, UnreadableOrForeignValuesGiveNothingAndOtherKeysStay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.conf");
    // The explicit length keeps the leading zero byte; constructing from the C string alone would
    // stop at that byte and write an empty file.
    writeFile(path, QByteArray("\x00\xff\xfe[[[ garbage\n=\n[port\nname=x", 27));
    {
        QSettings s(path, QSettings::IniFormat);
        RememberedSettings r(s);
        // A file QSettings cannot parse reports not readable, and its keys give nothing.
        EXPECT_FALSE(r.readable());
        EXPECT_EQ(r.text("port/name"), std::nullopt);
    }
    // Each key holds something other than plain text: a byte array, a comma list, a variant of an
    // unknown type, and a flag that is not a boolean. The history declares a huge size but holds
    // only one item.
    writeFile(path,
              "[port]\nname=@ByteArray(COM3)\nbaud=1, 2\nstop=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5\\xff)\n"
              "[send]\nmultiLink=maybe\n[history]\nsize=999999999\n1\\text=AT\n"
              "[network]\nenabled=true\n");
    {
        QSettings s(path, QSettings::IniFormat);
        RememberedSettings r(s);
        EXPECT_TRUE(r.readable());
        EXPECT_EQ(r.text("port/name"), std::nullopt);  // bytes, not text
        EXPECT_EQ(r.text("port/baud"), std::nullopt);  // a list
        EXPECT_EQ(r.text("port/stop"), std::nullopt);  // an unknown type
        EXPECT_EQ(r.flag("send/multiLink"), std::nullopt);
        // The declared size of 999999999 does not create extra entries; only the stored "1\text"
        // comes back.
        EXPECT_EQ(r.list("history", 100), QStringList({"AT"}));

        // Passwords never reach the file; another part's keys survive a reset.
        r.setText("pages/Text11", "secret");
        r.setText("pages/Text6", "secret");
        r.setText("pages/Text10", "ssid");
        // clearOwn drops this part's keys, including the earlier port/name and the text just set,
        // so Text10 is written again afterwards.
        r.clearOwn();
        r.setText("pages/Text10", "ssid");
        r.sync();
    }
    QByteArray file = readFile(path);
    file.replace("\r\n", "\n");  // Windows writes its own line ends
    EXPECT_FALSE(file.contains("secret"));
    EXPECT_FALSE(file.contains("COM3"));
    EXPECT_TRUE(file.contains("ssid"));
    // The [network] section is not one of this part's keys, so clearOwn leaves it in place.
    EXPECT_TRUE(file.contains("[network]\nenabled=true"));
}

TEST(RememberedSettings, WindowRoundTripWithoutPasswords)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("wn.conf"), QSettings::IniFormat);
    const QList<DeviceRecord> two = {device("ttyUSB0", "A"), device("ttyUSB1", "B")};
    {
        WindowFixture f;
        f.settings = &settings;
        f.enumerator.list = two;
        MainWindow& w = f.make();
        auto* combo1 = f.w<QComboBox>(ui::Combo1);
        combo1->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the test emits it as a user's choice would.
        emit combo1->activated(1);
        f.w<QComboBox>(ui::Combo2)->setEditText("921600");
        f.w<QComboBox>(ui::Combo6)->setCurrentText("2");
        f.w<QLineEdit>(ui::Text4)->setText("300");
        f.w<QLineEdit>(ui::Text10)->setText("家里的网");
        f.w<QLineEdit>(ui::Text11)->setText("hunter22");
        f.w<QLineEdit>(ui::Text6)->setText("hunter33");
        f.w<QComboBox>(ui::Combo3)->setCurrentIndex(2);
        f.w<QRadioButton>(ui::Option6)->setChecked(true);
        f.w<QCheckBox>(ui::Check1)->setChecked(true);
        f.w<QPlainTextEdit>(ui::Text23)->setPlainText("AT+CWLAP\n第二行");
        f.w<QCheckBox>(ui::Check2)->setChecked(true);
        f.w<QComboBox>(ui::Combo10)->setEditText("7");
        f.w<QLineEdit>(ui::Text22)->setText("250");
        w.session()->history().add("AT+GMR");
        w.close();  // closing the window saves
    }
    const QByteArray file = readFile(dir.filePath("wn.conf"));
    // Neither password typed above reached the file.
    EXPECT_FALSE(file.contains("hunter")) << file.toStdString();
    // The window's place goes to the start placement through the services.
    EXPECT_TRUE(rememberedWindowPosition(settings).has_value());

    WindowFixture f;
    f.settings = &settings;
    f.enumerator.list = two;
    MainWindow& w = f.make();
    // Combo7 holds the bare port name, and Combo1 holds the friendly name of the same device.
    EXPECT_EQ(f.w<QComboBox>(ui::Combo7)->currentText(), "ttyUSB1");
    EXPECT_EQ(f.w<QComboBox>(ui::Combo1)->currentText(), "B (ttyUSB1)");
    EXPECT_EQ(f.w<QComboBox>(ui::Combo2)->currentText(), "921600");
    EXPECT_EQ(f.w<QComboBox>(ui::Combo6)->currentText(), "2");
    EXPECT_EQ(f.w<QLineEdit>(ui::Text4)->text(), "300");
    EXPECT_EQ(f.w<QLineEdit>(ui::Text10)->text(), "家里的网");
    // Password fields come back as their design value, because they are never saved.
    EXPECT_EQ(f.w<QLineEdit>(ui::Text11)->text(), "5820417396");  // design value
    EXPECT_EQ(f.w<QLineEdit>(ui::Text6)->text(), "5820417396");
    EXPECT_EQ(f.w<QComboBox>(ui::Combo3)->currentIndex(), 2);
    EXPECT_TRUE(f.w<QRadioButton>(ui::Option6)->isChecked());
    EXPECT_FALSE(f.w<QRadioButton>(ui::Option5)->isChecked());
    EXPECT_TRUE(f.w<QCheckBox>(ui::Check1)->isChecked());
    EXPECT_EQ(f.w<QPlainTextEdit>(ui::Text23)->toPlainText(), "AT+CWLAP\n第二行");
    EXPECT_TRUE(f.w<QCheckBox>(ui::Check2)->isChecked());
    EXPECT_EQ(f.w<QComboBox>(ui::Combo10)->currentText(), "7");
    EXPECT_EQ(f.w<QLineEdit>(ui::Text22)->text(), "250");
    EXPECT_EQ(w.session()->history().entries(), QStringList({"AT+GMR"}));

    // The same port opens with the same settings.
    f.click(ui::Command1);
    EXPECT_EQ(f.port.lastName, "ttyUSB1");
    // The typed 921600 and the stop choice "2" reach the port as Stop::Two.
    EXPECT_EQ(f.port.lastSettings, (LineSettings{921600, LineSettings::Stop::Two}));
}

// Each piece restores what it saves, from one table: a window restored from a file saves the
// same file again (a key saved but not taken back would come back as its design value).
TEST(RememberedSettings, WhatIsSavedIsTakenBack)
{
    QTemporaryDir dir;
    QSettings first(dir.filePath("first.conf"), QSettings::IniFormat);
    {
        WindowFixture f;
        f.settings = &first;
        MainWindow& w = f.make();
        f.w<QComboBox>(ui::Combo2)->setEditText("921600");
        f.w<QComboBox>(ui::Combo6)->setCurrentText("1.5");
        f.w<QLineEdit>(ui::Text4)->setText("300");
        f.w<QComboBox>(ui::Combo3)->setCurrentIndex(2);
        f.w<QRadioButton>(ui::Option6)->setChecked(true);
        f.w<QCheckBox>(ui::Check1)->setChecked(true);
        f.w<QPlainTextEdit>(ui::Text23)->setPlainText("AT+CWLAP");
        f.w<QCheckBox>(ui::Check2)->setChecked(true);
        f.w<QComboBox>(ui::Combo10)->setEditText("3");
        f.w<QLineEdit>(ui::Text22)->setText("250");
        for (const char* name : {"AutoReconnect", "TimeStamps", "HexView", "CaptureStamped"})
            w.session()->findChild<QAction*>(name)->setChecked(true);
        w.session()->history().add("AT+GMR");
        // Saves without closing the window, so the first file holds exactly these changes.
        w.session()->save();
    }
    QSettings second(dir.filePath("second.conf"), QSettings::IniFormat);
    // Copies every key, so the second window starts from exactly the values the first one saved.
    for (const QString& key : first.allKeys())
        second.setValue(key, first.value(key));
    {
        WindowFixture f;
        f.settings = &second;
        // Restores from the copy and saves at once with no user change; every key it did not take
        // back would come out different.
        f.make().session()->save();
    }
    const QString position = windowPositionKey();
    QStringList keys = first.allKeys();
    // The window position depends on where the window was placed, so it is left out of the
    // comparison.
    keys.removeAll(position);
    // What the user changed above (a window writes no more than that).
    ASSERT_GE(keys.size(), 15);
    for (const QString& key : keys)
        EXPECT_EQ(second.value(key), first.value(key)) << key.toStdString();
    QStringList secondKeys = second.allKeys();
    secondKeys.removeAll(position);
    // The second file has no extra keys either, beyond the copied ones.
    EXPECT_EQ(secondKeys, keys);
}

TEST(RememberedSettings, CorruptFileOrResetGivesTheDesignValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wn.conf");
    // The explicit length keeps the leading zero byte, which makes the file unreadable as a whole.
    writeFile(path, QByteArray("\x00\x01[port]\nbaud=9600\n[pages\nText4=1\xff\xfe", 36));
    QSettings settings(path, QSettings::IniFormat);
    WindowFixture f;
    f.settings = &settings;
    f.make();
    // The file contains baud=9600, yet an unreadable file gives nothing, so the design 115200
    // shows.
    EXPECT_EQ(f.w<QComboBox>(ui::Combo2)->currentText(), "115200");
    EXPECT_EQ(f.w<QLineEdit>(ui::Text4)->text(), "180");
    EXPECT_EQ(f.w<QPlainTextEdit>(ui::Text23)->toPlainText(), "深圳市澜岳科技有限公司");

    // Saved values, then the reset: the design again.
    f.w<QLineEdit>(ui::Text4)->setText("42");
    // The saved value 42 is on disk before the reset.
    f.window->session()->save();
    QSettings again(path, QSettings::IniFormat);
    // A temporary RememberedSettings on a fresh QSettings clears this part's keys; the next window
    // then finds none of them.
    RememberedSettings(again).clearOwn();
    WindowFixture g;
    g.settings = &again;
    g.make();
    EXPECT_EQ(g.w<QLineEdit>(ui::Text4)->text(), "180");
}

// ---- live port list ----

TEST(LivePortList, ChoiceStaysTypedTextStaysGoneChoiceFallsBack)
{
    PortListState now;
    now.friendlyNames = {"A (ttyUSB0)", "B (ttyUSB1)"};
    now.portNames = {"ttyUSB0", "ttyUSB1"};
    now.index = 1;
    now.shownText = "B (ttyUSB1)";
    now.portText = "ttyUSB1";

    // A new adapter before the chosen one: the choice moves with its device.
    auto u = refreshPortList(now, {device("ttyACM0", "C"), device("ttyUSB0", "A"), device("ttyUSB1", "B")});
    // The new device at the front shifts the chosen device from index 1 to 2; the choice follows
    // the port, not the index.
    EXPECT_EQ(u.state.index, 2);
    EXPECT_EQ(u.state.portText, "ttyUSB1");
    EXPECT_EQ(u.state.portNames.size(), 3);
    // The report has one "PortName: X\t-> FriendlyName: Y\r\n" line per device, in the new list's
    // order.
    EXPECT_TRUE(u.report.startsWith("PortName: ttyACM0\t-> FriendlyName: C (ttyACM0)\r\n"));

    // Nothing changed: the same state.
    EXPECT_EQ(refreshPortList(now, {device("ttyUSB0", "A"), device("ttyUSB1", "B")}).state, now);

    // The chosen device unplugged: as a scan leaves the lists.
    u = refreshPortList(now, {device("ttyUSB0", "A")});
    // With the chosen device gone, index becomes -1 while both texts fall back to the first
    // remaining entry.
    EXPECT_EQ(u.state.index, -1);
    EXPECT_EQ(u.state.portText, "ttyUSB0");
    EXPECT_EQ(u.state.shownText, "A (ttyUSB0)");
    u = refreshPortList(now, {});
    // An empty device list clears both texts and the lists.
    EXPECT_TRUE(u.state.portText.isEmpty() && u.state.shownText.isEmpty() && u.state.portNames.isEmpty());

    // A path the user typed stays.
    now.typed = true;
    now.shownText = "/dev/pts/7";
    u = refreshPortList(now, {device("ttyUSB0", "A")});
    EXPECT_EQ(u.state.shownText, "/dev/pts/7");
    // A typed path is kept as shown text, and the state stays marked as typed.
    EXPECT_TRUE(u.state.typed);
}

TEST(LivePortList, WindowFollowsDeviceEvents)
{
    WindowFixture f;
    MainWindow& w = f.make();
    auto* combo1 = f.w<QComboBox>(ui::Combo1);
    auto* combo7 = f.w<QComboBox>(ui::Combo7);
    EXPECT_EQ(combo1->currentText(), "COM1");  // none at start

    f.enumerator.list = {device("ttyUSB0", "A")};
    // A watcher change makes the window re-read the enumerator's list.
    f.watcher.change();
    EXPECT_EQ(combo1->count(), 1);
    EXPECT_EQ(combo1->currentText(), "A (ttyUSB0)");
    EXPECT_EQ(combo7->currentText(), "ttyUSB0");
    // The window keeps the report text in the same form refreshPortList builds.
    EXPECT_EQ(w.ckxx(), "PortName: ttyUSB0\t-> FriendlyName: A (ttyUSB0)\r\n");

    f.enumerator.list = {device("ttyACM0", "C"), device("ttyUSB0", "A")};
    f.watcher.change();
    // After the new device arrives ahead of it, the chosen port stays ttyUSB0.
    EXPECT_EQ(combo7->currentText(), "ttyUSB0");
    EXPECT_EQ(combo1->currentText(), "A (ttyUSB0)");
    f.click(ui::Command1);
    // Opening uses the port name of the current choice, not its index.
    EXPECT_EQ(f.port.lastName, "ttyUSB0");

    // Typing in the port box, then a device event: the typed text stays.
    combo1->lineEdit()->clear();
    QTest::keyClicks(combo1->lineEdit(), "/dev/pts/9");
    f.enumerator.list = {device("ttyACM0", "C")};
    f.watcher.change();
    EXPECT_EQ(combo1->currentText(), "/dev/pts/9");
    // The list itself is replaced by the single new device, while the typed text stays.
    EXPECT_EQ(combo1->count(), 1);
}

TEST(LivePortList, PollingWatcherReportsOnlyChanges)
{
    FakePortEnumerator e;
    e.list = {device("ttyUSB0", "A")};
    // The watcher polls the enumerator it is given; the test changes that enumerator's list
    // directly.
    PollingPortWatcher watcher(e, 10);
    QSignalSpy spy(&watcher, &IPortWatcher::devicesChanged);
    QTest::qWait(50);
    // An unchanged list sends no signal, however often it is polled.
    EXPECT_EQ(spy.count(), 0);
    e.list.append(device("ttyUSB1", "B"));
    EXPECT_TRUE(spy.wait(1000));
    // The extra wait checks that the change is reported once, not on every later poll.
    QTest::qWait(50);
    EXPECT_EQ(spy.count(), 1);
}

// ---- any device path ----

TEST(TypedPort, ATypedTextOpensAsTypedUnlessItNamesAListedPort)
{
    PortListState s;
    s.friendlyNames = {"A (ttyUSB0)"};
    s.portNames = {"ttyUSB0"};
    s.shownText = "A (ttyUSB0)";
    s.portText = "ttyUSB0";
    EXPECT_EQ(portForOpen(s), "ttyUSB0");
    s.typed = true;
    // The shown text still equals the listed friendly name, so it maps back to the listed port
    // name.
    EXPECT_EQ(portForOpen(s), "ttyUSB0");  // typed the listed name again
    s.shownText = "/dev/serial/by-id/usb-X-if00-port0";
    // A text matching no listed entry is opened exactly as typed.
    EXPECT_EQ(portForOpen(s), "/dev/serial/by-id/usb-X-if00-port0");
}

TEST(TypedPort, PtyAndLinkPathsOpenAsTypedAndAreRemembered)
{
    PtyPair pty;
    WN_REQUIRE_PTY(pty);
    QTemporaryDir dir;
    const QString link = dir.filePath("usb-WN7330-if00-port0");
    // A symbolic link to the pty slave, standing in for a by-id style device path.
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    QSettings settings(dir.filePath("wn.conf"), QSettings::IniFormat);

    for (const QString& path : {pty.slavePath(), link}) {
        // The only listed device is unrelated, so the typed path is the only way to reach the pty.
        RealPortWindow rw({device("ttyWN404", "elsewhere")});
        rw.port.setLockDirs({dir.path()});
        MainWindow& w = *rw.window;
        auto* combo1 = w.form().get<QComboBox>(ui::Combo1);
        // Selecting all first makes the typed path replace the current text instead of adding to
        // it.
        combo1->lineEdit()->selectAll();
        QTest::keyClicks(combo1->lineEdit(), path);
        w.form().get<QAbstractButton>(ui::Command1)->click();
        ASSERT_TRUE(rw.port.isOpen()) << path.toStdString();
        EXPECT_TRUE(rw.dialogs.boxes.isEmpty());
        pty.writeToPort("OK\r\n");
        // The CRLF written to the pty shows as a single LF in the receive log.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.receiveLog()->text() == "OK\n"; }, 3000));
        pty.drain(20);
        // Closes the port before the next path is tried on the same pty.
        w.form().get<QAbstractButton>(ui::Command1)->click();
    }

    // Remembered: a window on these settings shows the path typed last.
    {
        WindowFixture f;
        f.settings = &settings;
        f.enumerator.list = {device("ttyUSB0", "A")};
        MainWindow& w = f.make();
        auto* combo1 = f.w<QComboBox>(ui::Combo1);
        combo1->lineEdit()->selectAll();
        // The link is typed, not chosen from the list, so what gets saved is the typed path.
        QTest::keyClicks(combo1->lineEdit(), link);
        w.session()->save();
    }
    WindowFixture f;
    f.settings = &settings;
    f.enumerator.list = {device("ttyUSB0", "A")};
    f.make();
    EXPECT_EQ(f.w<QComboBox>(ui::Combo1)->currentText(), link);
    f.click(ui::Command1);
    // The reopened window opens the remembered typed path, not the listed device.
    EXPECT_EQ(f.port.lastName, link);
}

// ---- reconnect ----

#ifdef Q_OS_UNIX  // a device path that comes back behind the same link, its termios
TEST(Reconnect, ThePortComesBackWithTheSameSettingsWithoutABox)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyWN7330");
    auto first = std::make_unique<PtyPair>();
    WN_REQUIRE_PTY(*first);
    // The link is what the window opens, so it can later be pointed at a new pty behind the same
    // path.
    ASSERT_TRUE(QFile::link(first->slavePath(), link));

    RealPortWindow rw({});
    rw.port.setLockDirs({dir.path()});
    MainWindow& w = *rw.window;
    auto* panel = w.form().get<QLabel>(ui::StatusBar1_2);
    // The panel's design text is kept to show later that the quiet retries left it unchanged.
    const QString design = panel->text();
    auto* combo1 = w.form().get<QComboBox>(ui::Combo1);
    // Off by default; the port box's menu turns it on.
    std::unique_ptr<QMenu> menu(w.session()->contextMenu(ui::Combo1));
    QAction* option = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == "AutoReconnect")
            option = a;
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->text(), "断开后自动重连");
    EXPECT_FALSE(option->isChecked());
    // Triggering the checkable action switches the option on.
    option->trigger();
    EXPECT_TRUE(option->isChecked());

    // A baud rate other than the default, to check that the reopen keeps it.
    w.form().get<QComboBox>(ui::Combo2)->setEditText("57600");
    combo1->lineEdit()->selectAll();
    QTest::keyClicks(combo1->lineEdit(), link);
    auto* button = w.form().get<QAbstractButton>(ui::Command1);
    button->click();
    ASSERT_TRUE(rw.port.isOpen());

    // The device goes: no box to click away (reopening must not wait for one), the waiting line,
    // the caption back to 打开串口.
    first->closeMaster();
    // Closing the master side ends the device, and the port notices it is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rw.port.isOpen(); }, 3000));
    EXPECT_EQ(button->text(), "打开串口");
    EXPECT_TRUE(panel->text().contains("等待")) << panel->text().toStdString();
    // After the loss the reconnector is waiting for the device to return.
    EXPECT_TRUE(w.session()->reconnector()->waiting());

    // It comes back (same path, new device behind it): reopened at 57600.
    auto second = std::make_unique<PtyPair>();
    WN_REQUIRE_PTY(*second);
    QFile::remove(link);
    // The link now points at the new pty slave, so the same path leads to a new device.
    ASSERT_TRUE(QFile::link(second->slavePath(), link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rw.port.isOpen(); }, 3000));
    EXPECT_EQ(button->text(), "关闭串口");
    // Attempts on the missing device stayed quiet.
    EXPECT_EQ(panel->text(), design);
    EXPECT_TRUE(rw.dialogs.boxes.isEmpty());
    termios t{};
    const int fd = ::open(second->slavePath().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    tcgetattr(fd, &t);
    ::close(fd);
    // Reads the slave's terminal settings directly to check that the reopened port set 57600
    // again.
    EXPECT_EQ(cfgetospeed(&t), B57600);
    second->writeToPort("ready\r\n");
    // Data still flows after the reopen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.receiveLog()->text().endsWith("ready\n"); }, 3000));

    // The user's own close ends it all: no reopening.
    button->click();
    second->closeMaster();
    // A short wait gives any reconnect attempt a chance to happen; none must.
    QTest::qWait(50);
    EXPECT_FALSE(rw.port.isOpen());
    EXPECT_FALSE(w.session()->reconnector()->waiting());
    EXPECT_TRUE(rw.dialogs.boxes.isEmpty());
}
#endif

// Two windows on one settings file (two programs at once): each writes only what its user
// changed, so the second to close keeps what the first one saved, and a damaged value is still
// written over soundly.
TEST(RememberedSettings, TwoWindowsWriteOnlyWhatTheirUsersChanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.conf");
    {
        QSettings seed(path, QSettings::IniFormat);
        seed.setValue("pages/Text4", "180");
        // A value that is not a boolean, to see how a damaged key is written over.
        seed.setValue("pages/Check1", "not a flag");
    }
    // Two QSettings objects on one path, as two programs would have.
    QSettings firstFile(path, QSettings::IniFormat), secondFile(path, QSettings::IniFormat);
    WindowFixture first, second;
    first.settings = &firstFile;
    second.settings = &secondFile;
    first.make();
    second.make();
    // The second window reads the seeded value.
    EXPECT_EQ(second.w<QLineEdit>(ui::Text4)->text(), "180");

    first.w<QLineEdit>(ui::Text4)->setText("300");
    first.window->session()->save();
    second.w<QPlainTextEdit>(ui::Text23)->setPlainText("AT+GMR");
    // The second window never changed Text4, so its save leaves the first window's 300 in place.
    second.window->session()->save();  // closes later, Text4 untouched there

    QSettings after(path, QSettings::IniFormat);
    EXPECT_EQ(after.value("pages/Text4").toString(), "300");
    EXPECT_EQ(after.value("send/text").toString(), "AT+GMR") << after.allKeys().join(' ').toStdString();
    // The damaged flag comes out as a proper "false".
    EXPECT_EQ(after.value("pages/Check1").toString(), "false");
}

// The network page, the line control and 窗口总在最前 keep their keys themselves, as they
// change: there too a window writes a key only when its user changed it, so the second window
// to close keeps what the first one's user chose (both lines of one choice included).
TEST(RememberedSettings, TwoWindowsKeepEachOthersNetworkLineAndTopmostChoices)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.conf");
    QSettings firstFile(path, QSettings::IniFormat), secondFile(path, QSettings::IniFormat);
    // Both windows share one network option, so the network page exists in both.
    MemoryNetworkOption option;
    WindowFixture first, second;
    for (auto [f, file] : {std::pair{&first, &firstFile}, std::pair{&second, &secondFile}}) {
        f->settings = file;
        Services s = f->services();
        s.networkOption = &option;
        // The window is built by hand so the shared network option can be injected before startUp.
        f->window = std::make_unique<MainWindow>(s);
        f->window->startUp();
        f->window->networkView()->setEnabled(true);
    }
    auto action = [](WindowFixture& f, const char* name) {
        return f.window->findChild<QAction*>(QString::fromLatin1(name));
    };

    first.w<QLineEdit>(ui::NetRemotePort)->setText("7000");
    action(first, "LineDtr")->trigger();
    action(first, "ParityOdd")->trigger();
    first.window->topmost()->action()->setChecked(false);
    // The first window's choices: remote port, DTR, odd parity and topmost off.
    first.window->session()->save();

    second.w<QLineEdit>(ui::Text17)->setText("6001");
    action(second, "LineRts")->trigger();
    action(second, "DataBits7")->trigger();
    // The second window's choices touch other keys: local port, RTS and 7 data bits.
    second.window->session()->save();  // closes later
    second.window->close();
    first.window->close();

    QSettings after(path, QSettings::IniFormat);
    // Each key holds the value from whichever window's user changed it, so both windows' choices
    // survive.
    const std::pair<const char*, const char*> expected[] = {
        {"netpage/remotePort", "7000"}, {"netpage/localPort", "6001"}, {"port/dtr", "off"},         {"port/rts", "off"},
        {"port/parity", "odd"},         {"port/dataBits", "7"},        {"window/topmost", "false"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(after.value(QString::fromLatin1(key)).toString(), QString::fromLatin1(value)) << key;
}

// A settings file as earlier versions wrote it, one key of each area, reads back into the
// window: the keys keep their names.
TEST(RememberedSettings, AFileFromAnEarlierVersionReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("earlier.conf");
    {
        QSettings seed(path, QSettings::IniFormat);
        seed.setValue("port/baud", "74880");
        seed.setValue("port/parity", "even");
        seed.setValue("pages/Text4", "180");
        seed.setValue("send/text", "AT+GMR");
        seed.setValue("send/lineEnd", "crlf");
        // Boolean flags stored as real booleans, as QSettings writes them.
        seed.setValue("receive/timeStamps", true);
        seed.setValue("netpage/remotePort", "7000");
        seed.setValue("netpage/receive/hexView", true);
        seed.setValue("window/topmost", false);
    }
    QSettings file(path, QSettings::IniFormat);
    MemoryNetworkOption option;
    // The network option is on before the window starts, so the network page takes its keys back.
    option.setNetworkEnabled(true);
    WindowFixture f;
    f.settings = &file;
    Services s = f.services();
    s.networkOption = &option;
    f.window = std::make_unique<MainWindow>(s);
    f.window->startUp();
    // findChildren gives an empty list when no action has the name, so a missing action reads as
    // unchecked instead of failing.
    auto checked = [&](const char* action) {
        const QList<QAction*> found = f.window->findChildren<QAction*>(QString::fromLatin1(action));
        return !found.isEmpty() && found.first()->isChecked();
    };
    EXPECT_EQ(f.w<QComboBox>(ui::Combo2)->currentText(), "74880");
    EXPECT_TRUE(checked("ParityEven"));
    EXPECT_EQ(f.w<QLineEdit>(ui::Text4)->text(), "180");
    EXPECT_EQ(f.w<QPlainTextEdit>(ui::Text23)->toPlainText(), "AT+GMR");
    EXPECT_TRUE(checked("LineEndCrLf"));
    EXPECT_EQ(f.w<QLineEdit>(ui::NetRemotePort)->text(), "7000");
    EXPECT_FALSE(f.window->topmost()->action()->isChecked());
    // The two receive logs' menus keep their options apart.
    EXPECT_TRUE(checked("TimeStamps"));
    EXPECT_FALSE(checked("NetTimeStamps"));
    EXPECT_FALSE(checked("HexView"));
    // The netpage receive hex view key turns on only the network log's option, not the serial one.
    EXPECT_TRUE(checked("NetHexView"));
}
