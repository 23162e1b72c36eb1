// Hex send and repeat sending on both pages, and the sent lines of the network log: the hex
// text rules, the interval rules, and both send boxes driving a fake port and a fake link.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include "core/hex_text.h"
#include "core/repeat_send.h"
#include "fake_clock.h"
#include "form/names.h"
#include "net_fakes.h"
#include "network/net_session.h"
#include "network/network_option.h"
#include "views/network_view.h"
#include "views/session_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

TEST(HexText, PairsWithBlanksAnywhereAndWrongTextNamedWhere)
{
    struct Case {
        const char* text;
        const char* hex;  // the bytes, or null when refused
        const char* error;  // a part of the refusal
    };
    const std::vector<Case> cases = {
        {"41 54 0D 0A", "41540d0a", ""},
        {"41540d0a", "41540d0a", ""},
        {" 00\tff\r\n7F \n", "00ff7f", ""},
        {"", "", ""},
        {"4154G1", nullptr, "第 5 个字符（第 1 行第 5 列）“G”不是十六进制数字"},
        {"41\r\n5x", nullptr, "第 6 个字符（第 2 行第 2 列）“x”"},
        {"41 5", nullptr, "个数是奇数：第 4 个字符（第 1 行第 4 列）“5”"},
        {"0x41", nullptr, "第 2 个字符（第 1 行第 2 列）“x”"},
        {"41，42", nullptr, "第 3 个字符（第 1 行第 3 列）“，”"},
    };
    for (const Case& c : cases) {
        const HexParse p = parseHexText(QString::fromUtf8(c.text));
        if (c.hex) {
            EXPECT_TRUE(p.ok()) << c.text << " " << p.error.toStdString();
            EXPECT_EQ(p.bytes.toHex(), QByteArray(c.hex)) << c.text;
        } else {
            EXPECT_FALSE(p.ok()) << c.text;
            EXPECT_TRUE(p.bytes.isEmpty());
            EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.error))) << c.text << " " << p.error.toStdString();
        }
    }
    EXPECT_EQ(hexPairs(QByteArray::fromHex("00ff0d")), "00 FF 0D");
}

TEST(RepeatSend, IntervalRulesAndStopsOnTheFirstFailure)
{
    struct Case {
        const char* text;
        int ms;  // 0: refused
    };
    for (const Case& c : std::vector<Case>{{"10", 10},
                                           {" 250 ", 250},
                                           {"9", 0},
                                           {"0", 0},
                                           {"", 0},
                                           {"-10", 0},
                                           {"1e3", 0},
                                           {"10.5", 0},
                                           {"86400000", 86400000},
                                           {"86400001", 0},
                                           {"99999999999", 0}}) {
        int ms = 0;
        QString error;
        const bool ok = RepeatSender::parseInterval(QString::fromUtf8(c.text), QStringLiteral("周期"), &ms, &error);
        EXPECT_EQ(ok, c.ms != 0) << c.text;
        if (ok)
            EXPECT_EQ(ms, c.ms);
        else
            EXPECT_TRUE(error.startsWith(QStringLiteral("周期“") + QString::fromUtf8(c.text) + "”无效")) << c.text;
    }

    int calls = 0, failAt = 4;
    FakeClock clock;
    RepeatSender r([&] { return ++calls < failAt; }, nullptr, clock);
    QList<bool> states;
    QObject::connect(&r, &RepeatSender::activeChanged, [&](bool on) { states << on; });
    ASSERT_TRUE(r.start(10));
    EXPECT_EQ(calls, 1);  // the first send goes at once
    clock.advance(9);
    EXPECT_EQ(calls, 1);
    clock.advance(1);
    EXPECT_EQ(calls, 2);  // then every period
    clock.advance(100);
    EXPECT_FALSE(r.active());
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(r.sends(), 3u);
    EXPECT_EQ(states, (QList<bool>{true, false}));
    // A first send that fails: nothing runs.
    calls = 0;
    failAt = 1;
    EXPECT_FALSE(r.start(10));
    EXPECT_FALSE(r.active());
}

namespace {

QAction* sendBoxAction(MainWindow& w, const char* name)
{
    std::unique_ptr<QMenu> menu(w.session()->contextMenu(ui::Text23));
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String(name))
            return a;
    }
    return nullptr;
}

}  // namespace

TEST(SerialSendModes, HexSendWritesTheBytesAndRefusesBadText)
{
    WindowFixture f;
    f.make();
    f.openPort();
    QAction* hex = sendBoxAction(*f.window, "SendHex");
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->text(), "十六进制发送");
    hex->setChecked(true);
    f.w<QPlainTextEdit>(ui::Text23)->setPlainText("41 54 0d 0a\n00 FF");
    f.click(ui::Command85);
    EXPECT_EQ(f.port.written, QByteArray::fromHex("41540d0a00ff"));
    EXPECT_EQ(f.sendLog(), "41 54 0D 0A 00 FF\n");
    EXPECT_EQ(f.window->console().sentBytes(), 6u);

    f.port.written.clear();
    f.w<QPlainTextEdit>(ui::Text23)->setPlainText("41 5");
    f.click(ui::Command85);
    EXPECT_TRUE(f.port.written.isEmpty());
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(f.dialogs.boxes[0].text.startsWith("发送框：十六进制数字的个数是奇数：第 4 个字符"))
        << f.dialogs.boxes[0].text.toStdString();

    // Off again: the text goes as typed.
    hex->setChecked(false);
    f.click(ui::Command85);
    EXPECT_EQ(f.port.written, "41 5");
}

TEST(SerialSendModes, RepeatSendingUntilStoppedOrThePortCloses)
{
    WindowFixture f;
    FakeClock clock;
    f.clock = &clock;
    f.make();
    f.openPort();
    f.w<QPlainTextEdit>(ui::Text23)->setPlainText("AT\n");
    QAction* repeat = sendBoxAction(*f.window, "SendRepeat");
    ASSERT_TRUE(repeat);

    // A bad interval: one box naming the field, nothing sent.
    f.dialogs.answers = {"5"};
    repeat->setChecked(true);
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_TRUE(f.port.written.isEmpty());
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(f.dialogs.boxes[0].text.contains("定时发送周期“5”无效"));
    // Cancelled: nothing.
    repeat->setChecked(true);
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_TRUE(f.port.written.isEmpty());

    f.dialogs.answers = {"10"};
    repeat->setChecked(true);
    EXPECT_TRUE(repeat->isChecked());
    EXPECT_EQ(f.port.writes.size(), 1);  // at once
    clock.advance(30);
    EXPECT_EQ(f.port.writes.size(), 4);  // then every 10 ms
    // Stopped by the user.
    repeat->setChecked(false);
    const qsizetype n = f.port.writes.size();
    clock.advance(50);
    EXPECT_EQ(f.port.writes.size(), n);
    EXPECT_EQ(f.port.written, QByteArray("AT\r\n").repeated(n));
    EXPECT_EQ(f.window->console().sentBytes(), quint64(4 * n));

    // Closing the port stops it; the interval asked is the one remembered for this run.
    f.dialogs.answers = {"10"};
    repeat->setChecked(true);
    clock.advance(10);
    EXPECT_EQ(f.port.writes.size(), n + 2);
    f.click(ui::Command1);
    EXPECT_FALSE(f.port.isOpen());
    EXPECT_FALSE(repeat->isChecked());
    const qsizetype m = f.port.writes.size();
    clock.advance(50);
    EXPECT_EQ(f.port.writes.size(), m);
    EXPECT_EQ(f.dialogs.boxes.size(), 1);
}

namespace {

struct NetWindow {
    WindowFixture f;
    FakeClock clock;  // the repeat's period
    MemoryNetworkOption option;
    FakeNetLink* link = nullptr;
    NetWindow()
    {
        f.clock = &clock;
        Services s = f.services();
        s.networkOption = &option;
        s.netLinks = [this](QObject* parent) {
            link = new FakeNetLink;
            link->setParent(parent);
            return link;
        };
        f.window = std::make_unique<MainWindow>(s);
        f.window->startUp();
        f.window->networkView()->setEnabled(true);
        f.w<QLineEdit>(ui::Text16)->setText("127.0.0.1");
        f.click(ui::Command10);
        emit link->peerConnected("127.0.0.1:40001");
    }
    QString log() { return f.window->networkView()->receiveLog()->text(); }
    NetSession& session() { return *f.window->networkView()->session(); }
};

}  // namespace

TEST(NetworkSendModes, HexSendAndSentLines)
{
    NetWindow n;
    auto* box = n.f.w<QPlainTextEdit>(ui::NetSendBox);
    // Sent lines are on by default, marked, and in the colour of sent text.
    box->setPlainText("你好\nAT");
    n.f.w<QCheckBox>(ui::NetCrLf)->setChecked(true);
    n.f.click(ui::NetSend);
    EXPECT_EQ(n.link->sent, QStringList{"127.0.0.1:40001=c4e3bac30d0a41540d0a"});
    EXPECT_TRUE(n.log().endsWith("→ 你好\n→ AT\n")) << n.log().toStdString();

    n.f.w<QCheckBox>(ui::NetHexSend)->setChecked(true);
    box->setPlainText("00 01 ff");
    n.link->sent.clear();
    n.f.click(ui::NetSend);
    EXPECT_EQ(n.link->sent, QStringList{"127.0.0.1:40001=0001ff"});  // no CR LF added to bytes
    EXPECT_TRUE(n.log().endsWith("→ 00 01 FF\n"));
    // Received text after a sent line starts on a line of its own, and the other way round.
    emit n.link->received("127.0.0.1:40001", "ok");
    n.f.click(ui::NetSend);
    EXPECT_TRUE(n.log().endsWith("→ 00 01 FF\nok\n→ 00 01 FF\n")) << n.log().toStdString();

    box->setPlainText("0g");
    n.link->sent.clear();
    n.f.click(ui::NetSend);
    EXPECT_TRUE(n.link->sent.isEmpty());
    ASSERT_EQ(n.f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(n.f.dialogs.boxes[0].text.startsWith("网络数据发送窗口：第 2 个字符（第 1 行第 2 列）“g”"));
    EXPECT_EQ(n.session().sentBytes(), 10u + 3u + 3u);

    // Off: what goes out is not shown.
    n.f.window->networkView()->findChild<QAction*>("NetShowSent")->setChecked(false);
    box->setPlainText("41");
    const QString before = n.log();
    n.f.click(ui::NetSend);
    EXPECT_EQ(n.log(), before);
}

TEST(NetworkSendModes, RepeatSendingStopsOnUserCloseAndFailure)
{
    NetWindow n;
    n.f.w<QPlainTextEdit>(ui::NetSendBox)->setPlainText("ping");
    auto* repeat = n.f.w<QCheckBox>(ui::NetRepeat);
    auto* ms = n.f.w<QLineEdit>(ui::NetRepeatMs);
    for (const char* bad : {"9", "abc", ""}) {
        n.f.dialogs.boxes.clear();
        ms->setText(bad);
        repeat->setChecked(true);
        EXPECT_FALSE(repeat->isChecked());
        EXPECT_TRUE(n.link->sent.isEmpty());
        ASSERT_EQ(n.f.dialogs.boxes.size(), 1);
        EXPECT_TRUE(n.f.dialogs.boxes[0].text.contains(QStringLiteral("定时发送的毫秒数“%1”无效").arg(bad)));
    }
    ms->setText("10");
    repeat->setChecked(true);
    EXPECT_TRUE(repeat->isChecked());
    EXPECT_FALSE(ms->isEnabled());
    n.clock.advance(20);
    EXPECT_EQ(n.link->sent.size(), 3);
    repeat->setChecked(false);
    const qsizetype count = n.link->sent.size();
    n.clock.advance(50);
    EXPECT_EQ(n.link->sent.size(), count);
    EXPECT_EQ(n.session().sentBytes(), quint64(4 * count));

    // The peer leaves: the next send fails and the repeat stops by itself.
    repeat->setChecked(true);
    emit n.link->peerDisconnected("127.0.0.1:40001");
    n.clock.advance(10);
    ASSERT_FALSE(repeat->isChecked());
    EXPECT_TRUE(ms->isEnabled());

    // Closing the link stops it.
    emit n.link->peerConnected("127.0.0.1:40002");
    repeat->setChecked(true);
    ASSERT_TRUE(repeat->isChecked());
    n.f.click(ui::Command10);
    EXPECT_FALSE(repeat->isChecked());
    const qsizetype closed = n.link->sent.size();
    n.clock.advance(50);
    EXPECT_EQ(n.link->sent.size(), closed);
}

// AT发送 with hex send on: the count is the bytes the pairs name, the data goes as those bytes
// after the pause, and a repeat running meanwhile sends nothing between the two.
TEST(SerialSendModes, AtSendOfHexDataAndNoRepeatInsideThePacket)
{
    WindowFixture f;
    FakeClock clock;
    f.clock = &clock;
    f.make();
    f.openPort();
    sendBoxAction(*f.window, "SendHex")->setChecked(true);
    f.w<QPlainTextEdit>(ui::Text23)->setPlainText("41 42\n00");
    f.w<QLineEdit>(ui::Text22)->setText("60");
    f.dialogs.answers = {"10"};
    sendBoxAction(*f.window, "SendRepeat")->setChecked(true);  // sends 41 42 00 at once
    f.port.writes.clear();
    f.click(ui::Command86);
    clock.advance(60);
    ASSERT_TRUE(f.port.writes.contains(QByteArray::fromHex("414200")));
    sendBoxAction(*f.window, "SendRepeat")->setChecked(false);
    // The announcement, then at once the data: no repeat in between.
    const qsizetype at = f.port.writes.indexOf("AT+CIPSEND=3\r\n");
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, f.port.writes.size());
    EXPECT_EQ(f.port.writes.at(at + 1), QByteArray::fromHex("414200"));

    // Bad hex: one box, nothing written, the buttons back.
    f.port.written.clear();
    f.w<QPlainTextEdit>(ui::Text23)->setPlainText("4");
    f.click(ui::Command86);
    EXPECT_TRUE(f.port.written.isEmpty());
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(f.dialogs.boxes[0].text.contains("个数是奇数"));
    EXPECT_TRUE(f.w<QAbstractButton>(ui::Command86)->isEnabled());
}
