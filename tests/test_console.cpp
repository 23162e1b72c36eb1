#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

#include "console/manual_send.h"
#include "core/line_ends.h"
#include "core/receive_filter.h"
#include "fake_clock.h"
#include "form/names.h"
#include "logview/log_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

struct ConsoleFixture : WindowFixture {
    FakeClock fakeClock;  // AT发送's pause waits on it
    ConsoleFixture()
    {
        clock = &fakeClock;
        make();
        openPort();
    }
    Console& console() { return window->console(); }
    // The receive log's content, queued text included.
    QString received() { return window->receiveLog()->text(); }
    QString label(form::Name<QLabel> name) { return w(name)->text(); }
    void tickTimer2() { QMetaObject::invokeMethod(window->timer("Timer2"), "timeout", Qt::DirectConnection); }
    QTimer* timer6() { return window->timer("Timer6"); }
    bool sendButtonsEnabled() { return w(ui::Command85)->isEnabled() && w(ui::Command86)->isEnabled(); }
    // Lets the pending packet's pause run out.
    bool waitPacket()
    {
        for (int i = 0; i < 10 && fakeClock.fireNext(); ++i) {
        }
        return fakeClock.armed() == 0 && sendButtonsEnabled();
    }
};

}  // namespace

TEST(ConsolePage, ControlsOfTheSerialDataPage)
{
    WindowFixture f;
    f.make();
    struct Row {
        form::Name<QAbstractButton> name;
        const char* parent;
        const char* text;
    };
    for (auto [name, parent, text] : std::vector<Row>{{ui::Command83, "Frame30", "清空发送数据"},
                                                      {ui::Command84, "Frame30", "清空接收数据"},
                                                      {ui::Command82, "Frame29", "复位计数"},
                                                      {ui::Command86, "Frame31", "AT发送"},
                                                      {ui::Command85, "Frame31", "文本发送"},
                                                      {ui::Command81, "SSTab1/5", "+++退出透传"},
                                                      {ui::Check2, "Frame31", "多连接模式下发送"}}) {
        auto* b = f.w<QAbstractButton>(name);
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->parentWidget()->objectName(), parent) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(text)) << name;
    }
    for (auto [name, text] :
         std::vector<std::pair<form::Name<QLabel>, const char*>>{{ui::Label31, "发送：0"},
                                                                 {ui::Label32, "接收：0"},
                                                                 {ui::Label34, "连接ID："},
                                                                 {ui::Label33, "命令与数据间隔时间/毫秒："}})
        EXPECT_EQ(f.w<QLabel>(name)->text(), QString::fromUtf8(text)) << name;
    EXPECT_FALSE(f.w<QCheckBox>(ui::Check2)->isChecked());
    EXPECT_EQ(f.w<QComboBox>(ui::Combo10)->currentText(), "0");
    EXPECT_EQ(f.w<QComboBox>(ui::Combo10)->count(), 6);
    EXPECT_EQ(f.w<QLineEdit>(ui::Text22)->text(), "100");
    EXPECT_EQ(f.w<QPlainTextEdit>(ui::Text23)->toPlainText(), "深圳市澜岳科技有限公司");
    EXPECT_EQ(f.w(ui::Command81)->toolTip(),
              "当输入单独一包 ”+++”返回指令模式。该指令必须在开启透传模式以及单连接下使用");
    EXPECT_EQ(f.w(ui::Command81)->geometry(), QRect(160, 168, 81, 25));

    for (auto name : {ui::Text24, ui::Text25}) {
        auto* log = f.w<QPlainTextEdit>(name);
        EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::NoWrap) << name;
        EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name;
        EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name;
        EXPECT_TRUE(log->isReadOnly()) << name;  // a record: the keyboard never changes it
        EXPECT_FALSE(log->isUndoRedoEnabled()) << name;
        EXPECT_TRUE(log->styleSheet().contains("rgb(255, 255, 192)")) << name;
    }
    EXPECT_EQ(f.w<QPlainTextEdit>(ui::Text23)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(ConsoleSend, BytesOnTheWireLogAndCount)
{
    struct Case {
        std::vector<std::pair<bool, QString>> sends;  // raw?, text
        QByteArray wire;
        QString log;
        quint64 sent;
    };
    const std::vector<Case> cases = {
        {{{false, "AT"}}, "AT\r\n", "AT\n", 4},
        // Two Chinese characters take two bytes each.
        {{{false, "AT+X中文"}}, "AT+X\xd6\xd0\xce\xc4\r\n", "AT+X中文\n", 4 + 4 + 2},
        {{{true, "+++"}, {false, "AT"}}, "+++AT\r\n", "+++AT\n", 7},
        {{{true, ""}}, "", "", 0},
        {{{true, "abc"}, {true, "中"}}, "abc\xd6\xd0", "abc中", 5},
    };
    for (const Case& c : cases) {
        ConsoleFixture f;
        for (const auto& [raw, text] : c.sends) {
            EXPECT_TRUE(raw ? f.console().SendRawText(text) : f.console().SendCommandLine(text));
        }
        EXPECT_EQ(f.port.written, c.wire);
        EXPECT_EQ(f.sendLog(), c.log);
        EXPECT_EQ(f.console().sentBytes(), c.sent);
        EXPECT_EQ(f.console().ckfsjs(), QString::number(c.sent));
        auto* log = f.w<QPlainTextEdit>(ui::Text24);
        EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);
        EXPECT_TRUE(f.dialogs.boxes.isEmpty());
    }
}

TEST(ConsoleSend, PortClosedShowsTheBoxAndChangesNothing)
{
    WindowFixture f;
    f.make();
    f.w<QPlainTextEdit>(ui::Text24)->setPlainText("before");
    for (auto name : {ui::Command85, ui::Command86, ui::Command81})
        f.click(name);
    EXPECT_FALSE(f.window->console().SendCommandLine("AT"));
    EXPECT_FALSE(f.window->console().SendRawText("+++"));
    ASSERT_EQ(f.dialogs.boxes.size(), 5);
    for (const Box& b : f.dialogs.boxes) {
        EXPECT_EQ(b.text, "串口尚未连接！");
        EXPECT_EQ(b.title, "温馨提示！");
        EXPECT_EQ(b.icon, IDialogs::Icon::Exclamation);
    }
    EXPECT_TRUE(f.port.writes.isEmpty());
    EXPECT_EQ(f.sendLog(), "before");
    EXPECT_EQ(f.window->console().sentBytes(), 0u);
    EXPECT_FALSE(f.window->timer("Timer6")->isActive());
    EXPECT_TRUE(f.w(ui::Command85)->isEnabled());
    EXPECT_TRUE(f.w(ui::Command86)->isEnabled());
}

TEST(ConsoleSend, FailedWriteClosesThePortOnceAndIsNotLogged)
{
    ConsoleFixture f;
    f.console().SendCommandLine("AT");
    f.port.failWrites = true;
    EXPECT_FALSE(f.console().SendCommandLine("AT+GMR"));
    EXPECT_FALSE(f.port.isOpen());
    EXPECT_EQ(f.w<QPushButton>(ui::Command1)->text(), "打开串口");
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_EQ(f.dialogs.boxes[0].title, "错误提示！");
    EXPECT_EQ(f.sendLog(), "AT\n");
    EXPECT_EQ(f.console().sentBytes(), 4u);
}

// What follows a send (recording, answer times) hears each send once, with exactly the bytes
// queued, and hears "written out" only when the last queued byte has left, not at each write.
TEST(ConsoleSend, SentAndWrittenOutFollowTheWire)
{
    ConsoleFixture f;
    QList<QByteArray> sent;
    QStringList wheres;
    int writtenOut = 0;
    QObject::connect(&f.console(), &Console::sent, [&](const QList<Console::SendPart>& parts, const QByteArray& b) {
        sent << b;
        for (const Console::SendPart& p : parts)
            wheres << p.where;
    });
    QObject::connect(&f.console(), &Console::writtenOut, [&] { ++writtenOut; });

    f.port.holdWrites = true;
    EXPECT_TRUE(f.console().send({{"发送框", "AT+CWJAP?"}}, kCrLf));
    EXPECT_TRUE(f.console().writeBytesLogged(QByteArray::fromHex("01ff")));
    EXPECT_EQ(sent, (QList<QByteArray>{"AT+CWJAP?\r\n", QByteArray::fromHex("01ff")}));
    EXPECT_EQ(wheres, (QStringList{"发送框", Console::sendContent()}));
    EXPECT_EQ(writtenOut, 0);
    emit f.port.bytesWritten(11);
    EXPECT_EQ(writtenOut, 0);  // two bytes still queued
    emit f.port.bytesWritten(2);
    EXPECT_EQ(writtenOut, 1);

    // Refused or failed sends are not heard; a failure forgets what was queued.
    f.port.holdWrites = false;
    EXPECT_FALSE(f.console().SendCommandLine("AT+X😀"));  // no GBK code
    f.dialogs.boxes.clear();
    f.port.failWrites = true;
    EXPECT_FALSE(f.console().SendCommandLine("AT"));
    EXPECT_EQ(sent.size(), 2);
    f.port.failWrites = false;
    f.openPort();
    EXPECT_TRUE(f.console().SendCommandLine("AT"));
    EXPECT_EQ(writtenOut, 2);
}

// The labels follow the counts on Timer2's tick, or with the receive log's step when received
// text waits for one (one repaint of the window for both).
TEST(ConsoleCounters, LabelsFollowTheTickOrTheLogsStepResetAndClear)
{
    ConsoleFixture f;
    f.window->timer("Timer2")->stop();  // ticks by hand
    f.console().SendCommandLine("AT");
    f.port.receive("OK\r\n");
    EXPECT_EQ(f.console().ckfsjs(), "4");
    EXPECT_EQ(f.console().ckjsjs(), "4");
    EXPECT_EQ(f.label(ui::Label31), "发送：0");
    EXPECT_EQ(f.label(ui::Label32), "接收：0");
    ASSERT_TRUE(f.window->receiveLog()->stepScheduled());
    f.tickTimer2();
    EXPECT_EQ(f.label(ui::Label32), "接收：0") << "left to the log's step";
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.label(ui::Label32) == "接收：4"; }, 2000));
    EXPECT_EQ(f.label(ui::Label31), "发送：4");
    EXPECT_EQ(f.received(), "OK\n");
    // A step taken early (a save or a find flushes the log) shows them too; so does a clear
    // that leaves no step to come.
    f.port.receive("OK\r\n");
    f.tickTimer2();
    f.window->receiveLog()->flush();
    EXPECT_EQ(f.label(ui::Label32), "接收：8");
    f.port.receive("OK\r\n");
    f.tickTimer2();
    f.click(ui::Command84);
    EXPECT_EQ(f.label(ui::Label32), "接收：12");
    f.port.receive("OK\r\n");
    f.tickTimer2();

    // Clearing a log touches neither the other log nor a counter.
    f.window->receiveLog()->flush();
    f.click(ui::Command83);
    EXPECT_EQ(f.sendLog(), "");
    EXPECT_EQ(f.received(), "OK\n");
    f.click(ui::Command84);
    EXPECT_EQ(f.received(), "");
    EXPECT_EQ(f.console().sentBytes(), 4u);
    EXPECT_EQ(f.console().receivedBytes(), 16u);

    f.console().SendCommandLine("AT");
    f.click(ui::Command82);
    EXPECT_EQ(f.console().ckfsjs(), "0");
    EXPECT_EQ(f.console().ckjsjs(), "0");
    EXPECT_EQ(f.sendLog(), "AT\n");  // reset keeps the logs
    EXPECT_EQ(f.label(ui::Label31), "发送：4");
    f.tickTimer2();
    EXPECT_EQ(f.label(ui::Label31), "发送：0");
    EXPECT_EQ(f.label(ui::Label32), "接收：0");

    // The running timer does it on its own within a tick or two.
    f.console().SendRawText("+++");
    f.window->timer("Timer2")->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.label(ui::Label31) == "发送：3"; }, 2000));
}

// An idle console runs no counter timer: a change of a count starts it, its tick shows the
// count and it stops again; many changes within one interval make one tick.
TEST(ConsoleCounters, TimerRunsOnlyAfterACountChanged)
{
    ConsoleFixture f;
    QTimer* timer2 = f.window->timer("Timer2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer2->isActive(); }, 2000)) << "idle after start-up";
    int ticks = 0;
    QObject::connect(timer2, &QTimer::timeout, [&] { ++ticks; });
    f.console().SendCommandLine("AT");
    for (int i = 0; i < 20; ++i)
        f.port.receive("OK\r\n");
    EXPECT_TRUE(timer2->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.label(ui::Label32) == "接收：80"; }, 2000));
    EXPECT_EQ(f.label(ui::Label31), "发送：4");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer2->isActive(); }, 2000));
    EXPECT_EQ(ticks, 1) << "the changes of one interval make one tick";
    f.click(ui::Command82);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.label(ui::Label32) == "接收：0"; }, 2000)) << "a reset counts too";
}

TEST(ConsoleCounters, ExactPastDoublePrecision)
{
    ByteCounter c;
    c.add(9007199254740993);  // 2^53 + 1: a double would lose the 1
    EXPECT_EQ(c.text(), "9007199254740993");
    c.add(std::numeric_limits<qint64>::max());
    EXPECT_EQ(c.text(), "9232379236109516800");
    c.add(-5);
    EXPECT_EQ(c.value(), 9232379236109516800ull);
}

TEST(ConsoleReceive, ChunksCountedAndAppended)
{
    struct Case {
        std::vector<QByteArray> chunks;
        QString log;
        quint64 counted;
    };
    const std::vector<Case> cases = {
        {{"OK\r\n"}, "OK\n", 4},
        {{"A\r", "\nB"}, "A\nB", 4},  // CR LF split: one line break
        {{"A\r", "   ", "\nB"}, "A\n   \nB", 7},  // CR, blanks, LF: two breaks, blanks kept
        {{"A\r", "\n", "\n"}, "A\n\n", 4},
        {{"A\r\r\n"}, "A\n\n", 4},
        {{"\xd6", "\xd0"}, "中", 2},  // a GBK character split between arrivals
        {{"x\xd6", "\xd0y\xce", "\xc4"}, "x中y文", 6},
        {{"\xd6",
          "\x7f"
          "A"},
         "\xef\xbf\xbd\x7f"
         "A",
         3},  // not GBK: replacement character, still counted
        {{"    "}, "    ", 4},
    };
    for (const Case& c : cases) {
        ConsoleFixture f;
        f.w<QPlainTextEdit>(ui::Text25)->setPlainText("typed>");
        for (const QByteArray& chunk : c.chunks)
            f.port.receive(chunk);
        EXPECT_EQ(f.received(), "typed>" + c.log) << c.chunks.front().toStdString();
        EXPECT_EQ(f.console().receivedBytes(), c.counted);
        f.window->receiveLog()->flush();
        EXPECT_EQ(f.w<QPlainTextEdit>(ui::Text25)->toPlainText(), "typed>" + c.log);
        auto* log = f.w<QPlainTextEdit>(ui::Text25);
        if (!c.log.isEmpty()) {
            EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);
        }
    }
}

// Where a read happens to end must not change what the log shows: every blank stays, at either
// end of an arrival and at the seam.
TEST(ConsoleReceive, BlanksKeptWhereverTheReadSplits)
{
    const std::vector<QByteArray> texts = {
        "AT version:1.0 (Jan  1 2026)\r\n", "   leading and trailing   ", " \t \r\n \r \n  ",
        "\xd6\xd0 \xce\xc4  OK \r\n",  // GBK characters beside blanks
    };
    ConsoleFixture f;
    for (const QByteArray& text : texts) {
        const QString whole = normalizeLineEnds(decodeText(text));
        for (qsizetype at = 0; at <= text.size(); ++at) {
            f.click(ui::Command84);
            f.console().resetCounters();
            f.port.receive(text.left(at));
            f.port.receive(text.mid(at));
            ASSERT_EQ(f.received(), whole) << text.toStdString() << " split at " << at;
            ASSERT_EQ(f.console().receivedBytes(), quint64(text.size()));
        }
    }
}

TEST(ConsoleReceive, QueuedTextReachesTheBoxWithoutAFlush)
{
    ConsoleFixture f;
    f.port.receive("OK\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.w<QPlainTextEdit>(ui::Text25)->toPlainText() == "OK\n"; }, 2000));
    // A clear drops queued text too.
    f.port.receive("late");
    f.click(ui::Command84);
    QTest::qWait(50);
    EXPECT_EQ(f.received(), "");
}

TEST(ConsoleReceive, ReopeningForgetsAPartialCharacter)
{
    ConsoleFixture f;
    f.port.receive("\xd6");
    f.click(ui::Command1);
    f.click(ui::Command1);
    ASSERT_TRUE(f.port.isOpen());
    f.port.receive("AB");
    EXPECT_EQ(f.received(), "AB");
}

// After each step, however large, the last line is in view and the caret is after it; a view
// the user scrolled up jumps back to the end.
TEST(LogViewEnd, ViewAndCaretFollowEveryStep)
{
    QPlainTextEdit edit;
    edit.resize(360, 300);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);  // as the logs are
    LogView log(&edit);
    log.setBatched(true);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QScrollBar* bar = edit.verticalScrollBar();
    int line = 0;
    for (const int lines : {5, 3000, 1, 40000}) {
        QString step;
        for (int i = 0; i < lines; ++i)
            step += QStringLiteral("line %1 数据 end\r\n").arg(line++);
        log.append(step + QStringLiteral("tail %1").arg(line));
        log.flush();
        QCoreApplication::processEvents();
        const QTextCursor caret = edit.textCursor();
        EXPECT_TRUE(caret.atEnd()) << lines;
        EXPECT_EQ(bar->value(), bar->maximum()) << lines;
        EXPECT_TRUE(edit.viewport()->rect().contains(edit.cursorRect())) << lines;
        EXPECT_EQ(
            edit.cursorForPosition(edit.cursorRect().center()).block().text().section(QChar(QChar::LineSeparator), -1),
            QStringLiteral("tail %1").arg(line))
            << lines;
        // The scroll bar spans every line received, laid out or not.
        EXPECT_EQ(edit.document()->lineCount(), line + 1) << lines;
        EXPECT_EQ(bar->maximum() + bar->pageStep(), line + 1) << lines;
        // From the top back to the end in one jump (a view scrolled up on its own holds still:
        // LogOnScreen.ScrolledUpViewHoldsStillAndFollowsAgainAtTheEnd).
        bar->setValue(0);
        EXPECT_EQ(log.following(), bar->maximum() == 0) << lines;
        log.followAgain();
        EXPECT_EQ(bar->value(), bar->maximum()) << lines;
    }
}

// With the product's skin, a step of the receive log repaints the log and its scroll bar, and a
// new count its label, never the panels, the page or the tabs behind them.
TEST(LogViewPaint, StepsAndCountsRepaintNothingBehind)
{
    WindowFixture f;
    ASSERT_TRUE(QFile::copy(QStringLiteral(WN_SOURCE_DIR "/assets/1.she"), f.dir.filePath("1.she")));
    MainWindow& w = f.make();
    w.timer("Timer2")->stop();  // ticks by hand
    f.openPort();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();

    struct PaintCounter : QObject {
        QMap<QString, int> paints;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints[o->objectName()];
            return false;
        }
    } counter;
    auto* log = f.w<QPlainTextEdit>(ui::Text25);
    for (QWidget* widget : std::initializer_list<QWidget*>{f.w(ui::Frame33), log, log->viewport(), f.w(ui::Frame29),
                                                           f.w(ui::Label32), f.w(ui::SSTab2)})
        widget->installEventFilter(&counter);
    log->viewport()->setObjectName("view");

    for (int step = 0; step < 3; ++step) {
        QString lines;
        for (int i = 0; i < 200; ++i)
            lines += QStringLiteral("line %1 数据\r\n").arg(i);
        f.port.receive(lines.toUtf8());
        w.receiveLog()->flush();
        QMetaObject::invokeMethod(w.timer("Timer2"), "timeout", Qt::DirectConnection);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_GE(counter.paints.value("view"), 3);
    EXPECT_GE(counter.paints.value("Label32"), 3);
    for (const char* behind : {"Frame33", "Text25", "Frame29", "SSTab2"})
        EXPECT_EQ(counter.paints.value(behind), 0) << behind;
    qApp->setStyleSheet(QString());
}

// Text waiting for the box comes out whole and in order however it arrived, a character made of
// two code units included, wherever the box's steps fall.
TEST(LogViewQueue, QueuedArrivalsComeOutWholeAndInOrder)
{
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    LogView log(&edit);
    log.setBatched(true);
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two code units
    QString all;
    for (const qsizetype lead : {qsizetype(32 * 1024 - 1), qsizetype(5), qsizetype(70'000)}) {
        const QString a = QString(lead, QLatin1Char('a')) + pair.at(0);
        const QString b = pair.at(1) + QStringLiteral("b\n");
        log.append(a);
        log.append(b);
        all += a + b;
        EXPECT_EQ(log.pendingSize(), all.size() - edit.document()->characterCount() + 1);
        EXPECT_EQ(log.text(), all);
    }
    log.flush();
    EXPECT_EQ(log.pendingSize(), 0);
    EXPECT_EQ(log.text(), all);
    EXPECT_EQ(edit.toPlainText().remove(QChar(QChar::LineSeparator)).remove(QLatin1Char('\n')),
              QString(all).remove(QLatin1Char('\n')));
}

// A steady line waits for the next frame; a flood does not pile up in the queue meanwhile.
TEST(LogViewQueue, AFloodIsTakenWithoutWaitingForTheFrame)
{
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    LogView log(&edit);
    log.setBatched(true);
    const QString flood =
        QStringLiteral("flood line of forty characters......\n").repeated(LogView::kMaxQueued / 37 + 1);
    log.append("first\n");
    QTest::qWait(LogView::kGapMs + 20);  // a reply after a quiet moment shows at once
    ASSERT_EQ(log.pendingSize(), 0);
    QElapsedTimer sinceFrame;  // about; the checks below hold only inside the frame
    sinceFrame.start();
    log.append("steady\n");  // within the frame: waits for it
    QTest::qWait(30);
    if (sinceFrame.elapsed() < LogView::kFrameMs - 60) {
        EXPECT_EQ(log.pendingSize(), 7);
    }
    log.append(flood);
    QTest::qWait(30);
    if (sinceFrame.elapsed() < LogView::kFrameMs - 60) {
        EXPECT_LT(log.pendingSize(), flood.size() + 7);
    }
    log.flush();
    EXPECT_EQ(log.text(), "first\nsteady\n" + flood);
}

TEST(LogViewFold, LongLinesFoldOnScreenOnlyAndCapDropsOldestRows)
{
    QPlainTextEdit edit;
    LogView log(&edit);
    const QString longLine(3000, QLatin1Char('x'));
    log.append("ab\n" + longLine.left(1000));
    log.append(longLine.mid(1000) + "\r\nend");
    EXPECT_EQ(log.text(), "ab\n" + longLine + "\nend");
    QList<qsizetype> rows;
    for (QTextBlock b = edit.document()->firstBlock(); b.isValid(); b = b.next())
        for (const QString& row : b.text().split(QChar(QChar::LineSeparator)))
            rows << row.size();
    const qsizetype fold = LogView::kFoldColumn;
    QList<qsizetype> expected = {2};
    for (qsizetype left = longLine.size(); left > 0; left -= fold)
        expected << std::min(left, fold);
    expected << 3;
    EXPECT_EQ(rows, expected);

    // Past the cap, whole rows go from the top in one step.
    log.clear();
    log.setCapacity(100, 40);
    for (int i = 0; i < 10; ++i)
        log.append(QStringLiteral("line%1----\n").arg(i));  // 11 characters a line
    EXPECT_EQ(log.text(), "line5----\nline6----\nline7----\nline8----\nline9----\n");
    EXPECT_LE(edit.document()->characterCount(), 100);

    // Folded rows share paragraphs with received lines, and what the cap leaves (cut at a fold or
    // at a line's end, batched or not) reads back as the end of what came, folds left out.
    for (const bool batched : {false, true}) {
        log.clear();
        log.setBatched(batched);
        log.setCapacity(5000, 1000);
        QString all;
        for (int i = 0; i < 60; ++i) {
            const QString piece = i % 3 == 0 ? QString(700 + 37 * i, QChar(u'a' + i % 26))
                : i % 3 == 1                 ? QStringLiteral("line %1\n").arg(i)
                                             : QStringLiteral("中文 %1\r\n").arg(i);
            log.append(piece);
            all += piece;
        }
        log.flush();
        all = all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QString kept = log.text();
        EXPECT_GT(kept.size(), 3000) << batched;
        EXPECT_TRUE(all.endsWith(kept)) << batched;
        EXPECT_LE(edit.document()->characterCount(), 5000) << batched;
        EXPECT_GE(edit.document()->lineCount(), 4 * edit.document()->blockCount()) << batched;
    }
}

TEST(ManualSend, PauseTextAndCommandLine)
{
    const std::vector<std::pair<QString, int>> pauses = {{"100", 100},
                                                         {"3000", 3000},
                                                         {" 7 ", 7},
                                                         {"0", 0},
                                                         {"", 0},
                                                         {"abc", 0},
                                                         {"-5", 0},
                                                         {"12.5", 0},
                                                         {"2147483647", 2147483647},
                                                         {"2147483648", 2147483647},
                                                         {"99999999999999999999999", 2147483647},
                                                         {"000100", 100}};
    for (const auto& [text, ms] : pauses)
        EXPECT_EQ(packetPauseMs(text), ms) << text.toStdString();
    EXPECT_EQ(cipsendCommand(22, false, "3"), "AT+CIPSEND=22");
    EXPECT_EQ(cipsendCommand(5, true, "3"), "AT+CIPSEND=3,5");
}

TEST(ManualSend, AtSendAnnouncesThenSendsAfterThePause)
{
    struct Case {
        QString text;
        bool multi;
        QString link;
        QByteArray command, data;
    };
    const std::vector<Case> cases = {
        {"hello", false, "0", "AT+CIPSEND=5\r\n", "hello\r\n"},
        {"hello", true, "3", "AT+CIPSEND=3,5\r\n", "hello\r\n"},
        {"深圳市澜岳科技有限公司", false, "0", "AT+CIPSEND=22\r\n",
         QByteArray("\xc9\xee\xdb\xda\xca\xd0\xc0\xbd\xd4\xc0\xbf\xc6\xbc\xbc\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe\r\n")},
        {"", false, "0", "AT+CIPSEND=0\r\n", "\r\n"},
        // A typed link id of two characters: the counter follows the wire.
        {"ab", true, "12", "AT+CIPSEND=12,2\r\n", "ab\r\n"},
    };
    for (const Case& c : cases) {
        ConsoleFixture f;
        f.w<QPlainTextEdit>(ui::Text23)->setPlainText(c.text);
        f.w<QCheckBox>(ui::Check2)->setChecked(c.multi);
        f.w<QComboBox>(ui::Combo10)->setEditText(c.link);
        f.w<QLineEdit>(ui::Text22)->setText("20");
        f.click(ui::Command86);
        ASSERT_EQ(f.port.writes, QList<QByteArray>({c.command}));
        EXPECT_EQ(f.console().sentBytes(), quint64(c.command.size()));
        EXPECT_EQ(f.fakeClock.armed(), 1);
        EXPECT_EQ(f.timer6()->interval(), 20);
        EXPECT_FALSE(f.w(ui::Command85)->isEnabled());
        EXPECT_FALSE(f.w(ui::Command86)->isEnabled());
        // Not a moment early.
        f.fakeClock.advance(19);
        EXPECT_EQ(f.port.writes.size(), 1);
        f.fakeClock.advance(1);
        EXPECT_EQ(f.port.writes.size(), 2);
        ASSERT_TRUE(f.waitPacket());
        EXPECT_EQ(f.port.writes, QList<QByteArray>({c.command, c.data}));
        EXPECT_EQ(f.console().sentBytes(), quint64(c.command.size() + c.data.size()));
        EXPECT_EQ(f.sendLog(), normalizeLineEnds(decodeText(c.command + c.data)));
        EXPECT_TRUE(f.dialogs.boxes.isEmpty());
    }
    // The design pause.
    ConsoleFixture f;
    f.click(ui::Command86);
    EXPECT_EQ(f.timer6()->interval(), 100);
}

TEST(ManualSend, DuringThePause)
{
    ConsoleFixture f;
    f.w<QPlainTextEdit>(ui::Text23)->setPlainText("hello");
    f.w<QLineEdit>(ui::Text22)->setText("30");
    f.click(ui::Command86);
    // The send buttons are off, everything else works and goes out between the two lines.
    f.click(ui::Command86);
    f.click(ui::Command85);
    f.click(ui::Command81);
    f.console().SendCommandLine("AT");
    f.w<QPlainTextEdit>(ui::Text23)->setPlainText("changed text");
    f.w<QLineEdit>(ui::Text22)->setText("5000");
    ASSERT_TRUE(f.waitPacket());
    EXPECT_EQ(f.port.writes, QList<QByteArray>({"AT+CIPSEND=5\r\n", "+++", "AT\r\n", "changed text\r\n"}));
    EXPECT_EQ(f.sendLog(), "AT+CIPSEND=5\n+++AT\nchanged text\n");
    EXPECT_EQ(f.console().sentBytes(), 14u + 3 + 4 + 14);

    // A pause that is not a positive whole number: the data goes at the next turn.
    for (const char* pause : {"", "abc", "0", "-20"}) {
        f.w<QLineEdit>(ui::Text22)->setText(pause);
        f.port.writes.clear();
        f.click(ui::Command86);
        EXPECT_EQ(f.timer6()->interval(), 0) << pause;
        ASSERT_TRUE(f.waitPacket()) << pause;
        EXPECT_EQ(f.port.writes.size(), 2) << pause;
    }
    // Raw sending of the box.
    f.port.writes.clear();
    f.click(ui::Command85);
    EXPECT_EQ(f.port.writes, QList<QByteArray>({"changed text"}));
}

TEST(ManualSend, PortClosedOrFailingDuringThePause)
{
    {
        ConsoleFixture f;
        f.w<QLineEdit>(ui::Text22)->setText("20");
        f.click(ui::Command86);
        f.click(ui::Command1);  // the user closes the port: the packet is dropped, no box
        ASSERT_TRUE(f.waitPacket());
        f.fakeClock.advance(40);
        EXPECT_EQ(f.port.writes.size(), 1);
        EXPECT_TRUE(f.dialogs.boxes.isEmpty());
        EXPECT_EQ(f.sendLog(), "AT+CIPSEND=22\n");
        EXPECT_EQ(f.console().sentBytes(), 15u);
    }
    {
        ConsoleFixture f;
        f.w<QLineEdit>(ui::Text22)->setText("20");
        f.click(ui::Command86);
        f.port.failWrites = true;
        ASSERT_TRUE(f.waitPacket());
        EXPECT_FALSE(f.port.isOpen());
        ASSERT_EQ(f.dialogs.boxes.size(), 1);
        EXPECT_EQ(f.dialogs.boxes[0].title, "错误提示！");
        EXPECT_EQ(f.sendLog(), "AT+CIPSEND=22\n");
        EXPECT_EQ(f.console().sentBytes(), 15u);
    }
    {
        // The announcement itself fails: no pause, the buttons stay usable.
        ConsoleFixture f;
        f.port.failWrites = true;
        f.click(ui::Command86);
        EXPECT_EQ(f.fakeClock.armed(), 0);
        EXPECT_TRUE(f.sendButtonsEnabled());
        EXPECT_EQ(f.dialogs.boxes.size(), 1);
        EXPECT_EQ(f.sendLog(), "");
    }
}
