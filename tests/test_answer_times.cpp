// Every command's answer time: the pure timer on a table of event sequences (split finals,
// "+IPD" data between, ERROR, no answer, a late OK after the next command went, with the echo on
// and off); the console's feed on a fake clock with the receive log's note and the table's CSV
// (a password masked); and the "命令耗时" window offscreen.
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include "answer_times/answer_table.h"
#include "answer_times/answer_timer.h"
#include "fake_clock.h"
#include "logview/log_view.h"
#include "script/script_execution.h"
#include "views/answer_times_window.h"
#include "views/session_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// One event of a case: 'S' a send of `bytes`, 'W' the end of writing, 'R' an arrival of `bytes`,
// 'A' the time moving on, 'C' the port closing; each at `ms`.
struct Event {
    qint64 ms;
    char kind;
    QByteArray bytes = {};
};

// Renders a decision the way the case tables spell it: an answered command gives its time and
// final line, such as 23 ms OK, and every other fate gives a fixed phrase.
QString fateText(const AnswerTime& t)
{
    switch (t.fate) {
    case AnswerTime::Fate::Answered:
        return QStringLiteral("%1 ms %2").arg(t.ms).arg(QString::fromLatin1(t.finalLine));
    case AnswerTime::Fate::NextSent:
        return QStringLiteral("next sent");
    case AnswerTime::Fate::TimedOut:
        return QStringLiteral("timed out");
    case AnswerTime::Fate::Unclear:
        return QStringLiteral("unclear");
    case AnswerTime::Fate::Closed:
        return QStringLiteral("closed");
    }
    return {};
}

// Feeds the events to a fresh timer in order and collects one line per decision in the order the
// timer makes them, so a case's expected list also checks that order.
QStringList run(const QList<Event>& events)
{
    AnswerTimer timer;
    QStringList out;
    timer.onDecided = [&](const AnswerTime& t, qsizetype) { out << t.command + QStringLiteral(": ") + fateText(t); };
    for (const Event& e : events) {
        switch (e.kind) {
        case 'S':
            // The command's name is the sent bytes trimmed, so AT with its CR LF is reported as
            // AT, while the full bytes still go to the timer.
            timer.sent(QString::fromLatin1(e.bytes.trimmed()), e.bytes, e.ms);
            break;
        case 'W':
            timer.writtenOut(e.ms);
            break;
        case 'R':
            timer.received(e.bytes, e.ms);
            break;
        case 'A':
            timer.advance(e.ms);
            break;
        case 'C':
            // The port closing resets the timer at that time; the tables expect a command still
            // waiting to come out closed and later bytes to count for nobody.
            timer.reset(e.ms);
            break;
        }
    }
    return out;
}

}  // namespace

TEST(AnswerTimer, EachCommandGetsItsOwnAnswerOrNone)
{
    struct Case {
        const char* name;
        QList<Event> events;
        QStringList expected;
    };
    const qint64 kTimeout = AnswerTimer::kTimeoutMs;
    // Times count from the end of writing when it was told, else from the send: a send at 0,
    // writing ended at 3 and OK at 26 gives 23 ms; in the echo-on late OK case, AT+GMR gives 281
    // minus 201, 80 ms.
    const QList<Case> cases = {
        {"echo and OK in one arrival, timed from the end of writing",
         {{0, 'S', "AT\r\n"}, {3, 'W'}, {26, 'R', "AT\r\r\n\r\nOK\r\n"}},
         {"AT: 23 ms OK"}},
        {"a final line split between arrivals: its end counts",
         {{0, 'S', "AT+GMR\r\n"}, {2, 'W'}, {10, 'R', "AT+GMR\r\r\nversion:1.0\r\n\r\nO"}, {40, 'R', "K\r\n"}},
         {"AT+GMR: 38 ms OK"}},
        {"the CR LF of the final line split: the LF adds nothing",
         {{0, 'S', "AT\r\n"}, {1, 'W'}, {9, 'R', "\r\nOK\r"}, {30, 'R', "\n"}},
         {"AT: 8 ms OK"}},
        {"a peer's data between, holding an OK, is no answer",
         {{0, 'S', "hello"},
          {5, 'W'},
          {12, 'R', "\r\n+IPD,0,4:OK\r\n"},
          {15, 'R', "\r\nRecv 5 bytes\r\n"},
          {47, 'R', "\r\nSEND OK\r\n"}},
         {"hello: 42 ms SEND OK"}},
        {"a refusal is an answer",
         {{0, 'S', "AT+FOO\r\n"}, {1, 'W'}, {11, 'R', "AT+FOO\r\r\nERROR\r\n"}},
         {"AT+FOO: 10 ms ERROR"}},
        {"a join's status lines before its FAIL",
         {{0, 'S', "AT+CWJAP=\"lab\",\"pw\"\r\n"},
          {2, 'W'},
          {900, 'R', "WIFI DISCONNECT\r\n"},
          {5002, 'R', "+CWJAP:1\r\n\r\nFAIL\r\n"}},
         {"AT+CWJAP=\"lab\",\"pw\": 5000 ms FAIL"}},
        {"no answer before the next send; the next is timed (+++ leaves no late answer)",
         {{0, 'S', "+++"}, {1, 'W'}, {1000, 'S', "AT\r\n"}, {1001, 'W'}, {1005, 'R', "\r\nOK\r\n"}},
         {"+++: next sent", "AT: 4 ms OK"}},
        {"no answer within the timeout; a later OK is nobody's",
         {{0, 'S', "AT+CWLAP\r\n"}, {1, 'W'}, {kTimeout, 'A'}, {kTimeout + 1, 'A'}, {kTimeout + 5, 'R', "OK\r\n"}},
         {"AT+CWLAP: timed out"}},
        {"a late OK after the next command went, echo on: the OK ahead of the echo is the old one's",
         {{0, 'S', "AT\r\n"},
          {1, 'W'},
          {5, 'R', "AT\r\r\n\r\nOK\r\n"},  // the echo is on
          {100, 'S', "AT+CIFSR\r\n"},
          {101, 'W'},
          {110, 'R', "AT+CIFSR\r\r\n+CIFSR:STAIP,\"1.2.3.4\"\r\n"},
          {200, 'S', "AT+GMR\r\n"},
          {201, 'W'},
          {230, 'R', "\r\nOK\r\n"},  // late, for AT+CIFSR
          {240, 'R', "AT+GMR\r\r\nversion\r\n"},
          {281, 'R', "\r\nOK\r\n"}},
         {"AT: 4 ms OK", "AT+CIFSR: next sent", "AT+GMR: 80 ms OK"}},
        {"a late OK after the next command went, echo off: unclear, never the next one's time",
         {{0, 'S', "AT\r\n"},
          {1, 'W'},
          {5, 'R', "\r\nOK\r\n"},  // no echo
          {100, 'S', "AT+CIFSR\r\n"},
          {101, 'W'},
          {110, 'R', "+CIFSR:STAIP,\"1.2.3.4\"\r\n"},
          {200, 'S', "AT+GMR\r\n"},
          {201, 'W'},
          {230, 'R', "\r\nOK\r\n"},
          {281, 'R', "version\r\n\r\nOK\r\n"},
          {400, 'S', "AT\r\n"},
          {401, 'W'},
          {409, 'R', "\r\nOK\r\n"}},
         {"AT: 4 ms OK", "AT+CIFSR: next sent", "AT+GMR: unclear", "AT: 8 ms OK"}},
        {"the answer read before the end of writing was told: at once, never negative",
         {{0, 'S', "AT\r\n"}, {0, 'R', "\r\nOK\r\n"}, {1, 'W'}},
         {"AT: 0 ms OK"}},
        {"the end of writing never told: timed from the send",
         {{10, 'S', "AT\r\n"}, {32, 'R', "\r\nOK\r\n"}},
         {"AT: 22 ms OK"}},
        {"the port closes while a command waits; bytes after it are nobody's",
         {{0, 'S', "AT+RST\r\n"}, {1, 'W'}, {50, 'R', "\r\nO"}, {60, 'C'}, {70, 'R', "K\r\n"}},
         {"AT+RST: closed"}},
        {"busy: the module dropped the command",
         {{0, 'S', "AT+CWLAP\r\n"}, {1, 'W'}, {500, 'S', "AT\r\n"}, {501, 'W'}, {503, 'R', "AT\r\r\nbusy p...\r\n"}},
         {"AT+CWLAP: next sent", "AT: 2 ms busy p..."}},
        {"a command whose text is a final line: its echo is not its answer",
         {{0, 'S', "OK\r\n"}, {1, 'W'}, {3, 'R', "OK\r\r\n"}, {9, 'R', "\r\nERROR\r\n"}},
         {"OK: 8 ms ERROR"}},
    };
    // SCOPED_TRACE names the failing case, since all cases share one expectation line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.events), c.expected);
    }
}

TEST(AnswerTimer, TellsWhereTheFinalLineEndsInItsArrival)
{
    AnswerTimer timer;
    QList<qsizetype> ends;
    // The second argument is where the final line ends in the arrival that decided it, -1 when a
    // send rather than an arrival decided it.
    timer.onDecided = [&](const AnswerTime&, qsizetype at) { ends << at; };
    timer.sent("AT", "AT\r\n", 0);
    timer.received("AT\r\r\n\r\nOK\r\n", 5);  // the CR after OK stands at 9
    timer.sent("AT", "AT\r\n", 10);
    timer.received("\r\nO", 12);
    timer.received("K\r\n", 13);  // ended at 1 of the second arrival
    timer.sent("AT", "AT\r\n", 20);
    timer.sent("AT", "AT\r\n", 30);  // the one before decided by this send: no place
    EXPECT_EQ(ends, (QList<qsizetype>{9, 1, -1}));
    // With no end of writing told, the deadline runs from the last send, at 30.
    EXPECT_EQ(timer.deadline(), 30 + AnswerTimer::kTimeoutMs);
}

TEST(AnswerTable, CountsMinMedianMaxAndCsv)
{
    AnswerTable table;
    // Each answered entry carries OK as its final line, which the CSV shows as the last answer.
    auto answered = [](const char* c, qint64 ms) { return AnswerTime{c, 0, AnswerTime::Fate::Answered, ms, "OK"}; };
    table.add(answered("AT", 30));
    table.add(answered("AT+GMR", 7));
    table.add(answered("AT", 10));
    // The NextSent entry raises AT's count to 5 and its unanswered to 1 but adds no time, so min,
    // median and max come from the four answered ones.
    table.add({"AT", 0, AnswerTime::Fate::NextSent, -1, {}});
    table.add(answered("AT", 20));
    table.add(answered("AT", 41));
    table.add({"+++", 0, AnswerTime::Fate::TimedOut, -1, {}});
    const QList<AnswerRow> rows = table.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].command, "AT");
    EXPECT_EQ(rows[0].count, 5);
    EXPECT_EQ(rows[0].unanswered, 1);
    EXPECT_EQ(rows[0].minMs, 10);
    // With four times the median is the mean of the middle two, 20 and 30.
    EXPECT_EQ(rows[0].medianMs, 25);  // 10 20 30 41
    EXPECT_EQ(rows[0].maxMs, 41);
    EXPECT_EQ(rows[1].medianMs, 7);
    // The +++ row has no answered time, so its min is -1.
    EXPECT_EQ(rows[2].minMs, -1);
    const QByteArray csv = table.csv();
    // The CSV opens with the UTF-8 byte order mark, which mid(3) skips before the comparison.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // Rows keep the order in which commands first appeared; a command opening with + is written
    // after an apostrophe, and a row with no answered time leaves its time and last answer cells
    // empty.
    EXPECT_EQ(QString::fromUtf8(csv.mid(3)),
              "命令,次数,未应答,最短(ms),中位(ms),最长(ms),最后应答\r\n"
              "AT,5,1,10,25,41,OK\r\n"
              "AT+GMR,1,0,7,7,7,OK\r\n"
              "'+++,1,1,,,,\r\n");
}

namespace {

struct TimesFixture : WindowFixture {
    FakeClock fakeClock;
    TimesFixture()
    {
        // The fake clock is set before make() and openPort(), so every time below comes from
        // advance calls.
        clock = &fakeClock;
        make();
        openPort();
        view = window->findChild<AnswerTimesView*>(QStringLiteral("AnswerTimesView"));
    }
    AnswerTimesView* view = nullptr;
};

}  // namespace

TEST(AnswerTimes, FromAnySendToTheLogNoteTheTableAndItsCsv)
{
    TimesFixture f;
    ASSERT_NE(f.view, nullptr);
    AnswerTimes& times = f.view->times();
    // The option sits in the receive log's menu after the time stamps.
    {
        // The menu is held in a unique_ptr so it is deleted at the end of this block.
        std::unique_ptr<QMenu> menu(f.window->session()->logMenus().receiveLogMenu());
        ASSERT_TRUE(menu);
        const QList<QAction*> actions = menu->actions();
        ASSERT_GE(actions.size(), 2);
        EXPECT_EQ(actions.last()->objectName(), "AnswerTimes");
        EXPECT_EQ(actions[actions.size() - 3]->objectName(), "TimeStamps");
    }
    // With the option on, each answer's time follows its final line in the receive log.
    f.view->logOption()->setChecked(true);

    // A join with the password typed in its field (a secret part), held on the wire for 3 ms.
    f.port.holdWrites = true;
    // The send is built from parts; the part marked true is the password, shown as *** in the
    // table and the CSV.
    ASSERT_TRUE(f.window->console().send({{Console::sendContent(), "AT+CWJAP=\""},
                                          {"WIFI名称", "lab"},
                                          {Console::sendContent(), "\",\""},
                                          {"WIFI密码", "secret99", true},
                                          {Console::sendContent(), "\""}},
                                         "\r\n"));
    // Writing ends at 3 ms, told by hand since writes are held, and the OK completes at 25 ms, so
    // the join is timed 22 ms.
    f.fakeClock.advance(3);
    emit f.port.bytesWritten(f.port.written.size());
    f.fakeClock.advance(20);
    // The status lines and an OK split across two arrivals make no answer until the K arrives.
    f.port.receive("WIFI CONNECTED\r\nWIFI GOT IP\r\n\r\nO");
    f.fakeClock.advance(2);
    f.port.receive("K\r\n");
    f.port.holdWrites = false;
    // The send box, a command never answered, then one answered while the window is open.
    ASSERT_TRUE(f.window->console().SendCommandLine("AT+CIPSTATUS"));
    // Advancing by the whole timeout leaves AT+CIPSTATUS unanswered: its row counts one unanswered
    // and shows a dash for its time.
    f.fakeClock.advance(AnswerTimer::kTimeoutMs);
    // Opened from the command pages' menu, beside the scan and link windows.
    auto* more = f.window->findChild<QMenu*>(QStringLiteral("SSTab1/more"));
    ASSERT_TRUE(more);
    auto* open = more->findChild<QAction*>(QStringLiteral("OpenAnswerTimesWindow"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), "命令耗时…");
    open->trigger();
    auto* window = f.window->findChild<AnswerTimesWindow*>(QStringLiteral("AnswerTimesWindow"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "命令耗时");
    // Sent with the window open, this AT is answered 7 ms later and fills the third row.
    ASSERT_TRUE(f.window->console().SendCommandLine("AT"));
    f.fakeClock.advance(7);
    f.port.receive("\r\nOK\r\n");

    // The receive log turns each CR LF into a newline and puts each time two spaces after its
    // final line.
    EXPECT_EQ(f.window->receiveLog()->text(), "WIFI CONNECTED\nWIFI GOT IP\n\nOK  +22 ms\n\nOK  +7 ms\n");
    QTableWidget* table = window->table();
    ASSERT_EQ(table->rowCount(), 3);
    // The columns follow the CSV: command, count, unanswered, shortest, median, longest.
    EXPECT_EQ(table->item(0, 0)->text(), "AT+CWJAP=\"lab\",\"***\"");
    EXPECT_EQ(table->item(0, 3)->text(), "22");
    EXPECT_EQ(table->item(1, 0)->text(), "AT+CIPSTATUS");
    EXPECT_EQ(table->item(1, 2)->text(), "1");
    EXPECT_EQ(table->item(1, 3)->text(), "—");
    EXPECT_EQ(table->item(2, 5)->text(), "7");

    // The CSV: what the table shows, the password masked.
    f.files.answer = f.dir.filePath("times.csv");
    window->findChild<QPushButton*>("answerTimesCsv")->click();
    QFile csv(f.files.answer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    // The command holds quotes, so its field is quoted and each inner quote doubled.
    EXPECT_TRUE(text.contains("\"AT+CWJAP=\"\"lab\"\",\"\"***\"\"\",1,0,22,22,22,OK\r\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("secret99"));
    EXPECT_TRUE(text.contains("AT+CIPSTATUS,1,1,,,,\r\n"));

    // The option off: the log is the module's words only; the table goes on.
    f.view->logOption()->setChecked(false);
    ASSERT_TRUE(f.window->console().SendCommandLine("AT"));
    f.fakeClock.advance(9);
    f.port.receive("\r\nOK\r\n");
    EXPECT_TRUE(f.window->receiveLog()->text().endsWith("OK  +7 ms\n\nOK\n"));
    EXPECT_EQ(table->item(2, 1)->text(), "2");
    EXPECT_EQ(table->item(2, 5)->text(), "9");
    // Clearing empties both the shown table and the AnswerTimes table behind it.
    window->findChild<QPushButton*>("answerTimesClear")->click();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(times.table().rows().size(), 0);
}

// A script's values given from outside (a password) reach the table masked, as in its report.
TEST(AnswerTimes, ScriptValuesAreMaskedInTheTable)
{
    TimesFixture f;
    ASSERT_NE(f.view, nullptr);
    SecretMask mask;
    mask.add("secret99");
    // The link carries the mask, so each occurrence of the value becomes *** in the table while
    // the port gets it unchanged.
    ConsoleScriptLink link(f.window->console());
    link.setSecrets(mask);
    QString why;
    ASSERT_TRUE(link.send("AT+CWJAP=\"secret99\",\"secret99\"\r\n", &why));
    EXPECT_EQ(f.port.written, "AT+CWJAP=\"secret99\",\"secret99\"\r\n");  // the wire has the value
    f.fakeClock.advance(4);
    f.port.receive("\r\nOK\r\n");
    const QList<AnswerRow> rows = f.view->times().table().rows();
    ASSERT_EQ(rows.size(), 1);
    // Both occurrences of the value are masked.
    EXPECT_EQ(rows[0].command, "AT+CWJAP=\"***\",\"***\"");
    EXPECT_EQ(rows[0].minMs, 4);
    // The CSV, built from the same rows, carries no trace of the value.
    EXPECT_FALSE(f.view->times().table().csv().contains("secret99"));
}
