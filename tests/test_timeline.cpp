// The timeline of both ends: rows in the order of time, each marked by its side, and the data
// matched across (a peer's sends to the module's "+IPD" packets, the module's AT+CIPSEND data to
// what a peer received), with the time it took, a mark where the bytes differ or never arrived.
// Pure: the events carry their times, nothing waits.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/code_page.h"
#include "timeline/timeline.h"
#include "timeline/timeline_record.h"

using namespace wn;

namespace {

QByteArray gbk(const char* utf8)
{
    return encodeText(QString::fromUtf8(utf8));
}

// One event: U> sent to the module, U< read from it, P> a peer sent, P< a peer received, P! a
// peer came or went, T time passes.
struct Ev {
    const char* kind;
    qint64 at;
    QByteArray bytes;
    QString peer = {};
};

// A row in short: side and direction, the text, then its match ("=一致#3 12ms").
QString summary(const TimelineRow& r)
{
    QString s = QLatin1String(r.side == TimelineRow::Side::Uart ? "U" : "P");
    s += r.kind == TimelineRow::Kind::Event ? QStringLiteral("!") : r.sent ? QStringLiteral(">") : QStringLiteral("<");
    s += QLatin1Char(' ') + r.text();
    if (r.mark != TimelineRow::Mark::None) {
        s += QStringLiteral(" =") + TimelineRecord::markText(r.mark);
        if (r.otherId > 0)
            s += QLatin1Char('#') + QString::number(r.otherId);
        if (r.transitMs >= 0 && r.mark != TimelineRow::Mark::Lost)
            s += QLatin1Char(' ') + QString::number(r.transitMs) + QStringLiteral("ms");
    }
    return s;
}

void play(Timeline& t, const QList<Ev>& events)
{
    for (const Ev& e : events) {
        const QByteArray k = e.kind;
        if (k == "U>")
            t.uartSent(e.at, e.bytes);
        else if (k == "U<")
            t.uartReceived(e.at, e.bytes);
        else if (k == "P>")
            t.peerSent(e.at, e.peer, e.bytes);
        else if (k == "P<")
            t.peerReceived(e.at, e.peer, e.bytes);
        else if (k == "P!")
            t.peerEvent(e.at, e.peer, QString::fromUtf8(e.bytes));
        else
            t.advance(e.at);
    }
}

const QString A = QStringLiteral("127.0.0.1:40000");
const QString B = QStringLiteral("127.0.0.1:40001");

}  // namespace

TEST(Timeline, MatchesBothWays)
{
    struct Case {
        const char* what;
        QList<Ev> events;
        QStringList rows;
    };
    const Case cases[] = {
        {"a +IPD split between reads, the prompt shown at once",
         {{"P>", 100, "hello", A},
          {"U<", 110, "\r\n+IPD,5:hel"},
          {"U<", 112, "lo"},
          {"U>", 200, "AT+CIPSEND=3\r\n"},
          {"U<", 205, "AT+CIPSEND=3\r\n\r\nOK\r\n> "},
          {"U>", 300, "abc\r\n"},
          {"P<", 304, "abc", A}},
         {"P> hello =一致#2 12ms", "U< +IPD,5:hello =一致#1 12ms", "U> AT+CIPSEND=3\\r\\n", "U< AT+CIPSEND=3", "U< OK",
          "U< >", "U> abc\\r\\n =一致#8 4ms", "P< abc =一致#7 4ms"}},
        {"one send arriving as two packets, two sends as one packet",
         {{"P>", 0, "abcdef", A},
          {"U<", 5, "\r\n+IPD,0,4:abcd"},
          {"U<", 9, "\r\n+IPD,0,2:ef"},
          {"P>", 20, "gh", A},
          {"P>", 21, "ij", A},
          {"U<", 30, "\r\n+IPD,0,4:ghij"}},
         {"P> abcdef =一致#2 9ms", "U< +IPD,0,4:abcd =一致#1 5ms", "U< +IPD,0,2:ef =一致#1 9ms", "P> gh =一致#6 10ms",
          "P> ij =一致#6 9ms", "U< +IPD,0,4:ghij =一致#4 10ms"}},
        {"two links paired by their data, and kept paired when the data is alike",
         {{"P>", 0, "to one", A},
          {"P>", 1, "to two", B},
          {"U<", 10, "\r\n+IPD,1,6:to two"},
          {"U<", 11, "\r\n+IPD,0,6:to one"},
          {"P>", 20, "same", B},
          {"P>", 21, "same", A},
          {"U<", 30, "\r\n+IPD,0,4:same\r\n+IPD,1,4:same"}},
         {"P> to one =一致#4 11ms", "P> to two =一致#3 9ms", "U< +IPD,1,6:to two =一致#2 9ms",
          "U< +IPD,0,6:to one =一致#1 11ms", "P> same =一致#8 10ms", "P> same =一致#7 9ms",
          "U< +IPD,0,4:same =一致#6 9ms", "U< +IPD,1,4:same =一致#5 10ms"}},
        {"GBK data the module sends, a character split between the peer's reads",
         {{"U>", 0, "AT+CIPSEND=0,6\r\n"},
          {"U<", 3, "AT+CIPSEND=0,6\r\n\r\nOK\r\n> "},
          {"U>", 10, gbk("你好啊") + "\r\n"},
          {"P<", 15, gbk("你好啊").left(3), A},
          {"P<", 17, gbk("你好啊").mid(3), A},
          {"P>", 20, gbk("回答"), A},
          {"U<", 26, "\r\n+IPD,0,4:" + gbk("回答")}},
         {"U> AT+CIPSEND=0,6\\r\\n", "U< AT+CIPSEND=0,6", "U< OK", "U< >", "U> 你好啊\\r\\n =一致#6 7ms",
          "P< 你 =一致#5 5ms", "P< 好啊 =一致#5 7ms", "P> 回答 =一致#9 6ms", "U< +IPD,0,4:回答 =一致#8 6ms"}},
        {"bytes that differ, bytes nobody sent",
         {{"P>", 0, "abcd", A}, {"U<", 4, "\r\n+IPD,4:abXd"}, {"U<", 9, "\r\n+IPD,2:zz"}},
         {"P> abcd =不一致#2 4ms", "U< +IPD,4:abXd =不一致#1 4ms", "U< +IPD,2:zz =无对应发送"}},
        {"never arrived: after the timeout, and at once on SEND FAIL; nothing sent before the prompt is data",
         {{"P>", 0, "ping", A},
          {"T", 4999, ""},
          {"T", 5000, ""},
          {"U>", 6000, "AT+CIPSEND=2\r\n"},
          {"U>", 6001, "xx"},
          {"U<", 6002, "AT+CIPSEND=2\r\n\r\nOK\r\n> "},
          {"U>", 6010, "hi"},
          {"U<", 6020, "\r\nSEND FAIL\r\n"},
          {"U>", 7000, "AT+CIPSEND=9\r\n"},
          {"U<", 7001, "AT+CIPSEND=9\r\nlink is not valid\r\n\r\nERROR\r\n"},
          {"U>", 7002, "AT\r\n"}},
         {"P> ping =未到达", "U> AT+CIPSEND=2\\r\\n", "U> xx", "U< AT+CIPSEND=2", "U< OK", "U< >", "U> hi =未到达",
          "U< SEND FAIL", "U> AT+CIPSEND=9\\r\\n", "U< AT+CIPSEND=9", "U< link is not valid", "U< ERROR",
          "U> AT\\r\\n"}},
        {"a closed link and a peer that went are paired anew; a line without its end shown after a wait",
         {{"P>", 0, "one", A},
          {"U<", 2, "\r\n+IPD,0,3:one"},
          {"U<", 3, "0,CLOSED\r\n"},
          {"P!", 4, "已断开", A},
          {"P>", 5, "two", B},
          {"U<", 7, "\r\n+IPD,0,3:two"},
          {"U<", 8, "ready"},
          {"T", 100, ""},
          {"T", 308, ""}},
         {"P> one =一致#2 2ms", "U< +IPD,0,3:one =一致#1 2ms", "U< 0,CLOSED", "P! 已断开", "P> two =一致#6 2ms",
          "U< +IPD,0,3:two =一致#5 2ms", "U< ready"}},
        {"a module line cut through a character: the character shown whole in the next row",
         {{"U<", 0, QByteArray(Timeline::kMaxLine - 1, 'a') + gbk("你好") + "\r\n"}, {"U<", 1, "OK\r\n"}},
         {"U< " + QString(Timeline::kMaxLine - 1, 'a'), "U< 你好", "U< OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline t;
        play(t, c.events);
        QStringList got;
        for (const TimelineRow& r : t.rows())
            got << summary(r);
        EXPECT_EQ(got.join(QLatin1Char('\n')).toStdString(), c.rows.join(QLatin1Char('\n')).toStdString());
        // The counts kept as the marks change agree with the rows.
        for (int m = 0; m <= int(TimelineRow::Mark::Unmatched); ++m) {
            for (const bool sent : {false, true}) {
                const auto mark = TimelineRow::Mark(m);
                EXPECT_EQ(t.count(mark, sent),
                          std::count_if(t.rows().begin(), t.rows().end(),
                                        [&](const TimelineRow& r) { return r.mark == mark && r.sent == sent; }))
                    << m << sent;
            }
        }
    }
}

TEST(Timeline, TellsTheListenerAndStaysBounded)
{
    Timeline t;
    t.setMaxRows(100);
    qsizetype shown = 0;
    QList<qsizetype> changed;
    t.setListener(
        {[&](qsizetype n) { shown += n; }, [&](qsizetype i) { changed << i; }, [&](qsizetype n) { shown -= n; }});
    t.peerSent(0, A, "abc");
    t.uartReceived(5, "\r\n+IPD,3:abc");
    EXPECT_EQ(changed, (QList<qsizetype>{0, 1}));  // the send's mark, then the packet's
    for (int i = 0; i < 250; ++i)
        t.uartReceived(10 + i, "OK\r\n");
    EXPECT_LE(t.rows().size(), 100u);
    EXPECT_EQ(shown, qsizetype(t.rows().size()));
    EXPECT_EQ(t.rows().back().id, 252);
    // Data whose row is gone still arrives without harm.
    t.peerSent(300, A, "late");
    t.clear();
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(t.waiting());
    // Junk without line ends comes in rows of bounded length.
    t.uartReceived(400, QByteArray(3000, '\x55'));
    EXPECT_EQ(t.rows().size(), 2u);
    EXPECT_TRUE(t.waiting());
    t.advance(400 + Timeline::kLineWaitMs);
    EXPECT_EQ(t.rows().size(), 3u);
    EXPECT_FALSE(t.waiting());
}

// The rows live in blocks and their bytes in shared chunks, which go once no row uses them: the
// rows that stay keep their bytes, lines and large pieces alike, however many went before, and
// their peer and note (kept beside the rows).
TEST(Timeline, RowsKeepTheirBytesWhileOlderRowsGo)
{
    Timeline t;
    t.setMaxRows(3000);
    const auto line = [](int i) {
        return "line " + QByteArray::number(i) + ' ' + QByteArray(100 + i % 50, char('a' + i % 26)) + "\r\n";
    };
    const QByteArray big(70'000, 'p');  // more than a chunk's quarter: a chunk of its own
    for (int i = 0; i < 10'000; ++i) {
        if (i % 1000 == 500)
            t.peerSent(i, A, big);
        else
            t.uartReceived(i, line(i));
        if (i % 1000 == 0)
            t.advance(i + Timeline::kDefaultTimeoutMs);  // the big pieces before: lost, with a note
    }
    ASSERT_LE(t.rows().size(), 3000u);
    ASSERT_GE(t.rows().size(), 2700u);
    int checked = 0, lost = 0;
    for (const TimelineRow& r : t.rows()) {
        const int i = int(r.id - 1);  // one row for each piece fed
        if (i % 1000 == 500) {
            EXPECT_EQ(r.bytes, big) << i;
            EXPECT_EQ(r.peer(), A) << i;
            EXPECT_EQ(t.note(r).isEmpty(), r.mark != TimelineRow::Mark::Lost) << i;
            lost += r.mark == TimelineRow::Mark::Lost;
        } else {
            EXPECT_EQ(r.bytes, line(i)) << i;
            EXPECT_EQ(r.text(), QString::fromLatin1(line(i).chopped(2))) << i;
            EXPECT_TRUE(r.peer().isEmpty() && t.note(r).isEmpty()) << i;
        }
        ++checked;
    }
    EXPECT_EQ(checked, int(t.rows().size()));
    EXPECT_EQ(lost, 2);  // of the three kept, the last is still on its way
    t.clear();
    t.uartReceived(20'000, "after\r\n");
    ASSERT_EQ(t.rows().size(), 1u);
    EXPECT_EQ(t.rows().front().text(), QStringLiteral("after"));

    // Clients that reconnect all day, each from a port of its own: every row that stays still
    // names its own peer while the names of the rows gone are let go.
    const auto peer = [](qint64 i) { return QStringLiteral("192.168.4.2:%1").arg(40000 + i); };
    const qint64 first = t.rows().back().id + 1;
    for (int i = 0; i < 10'000; ++i)
        t.peerEvent(30'000 + i, peer(i), QStringLiteral("已连接"));
    ASSERT_GE(t.rows().size(), 2700u);
    for (const TimelineRow& r : t.rows())
        ASSERT_EQ(r.peer(), peer(r.id - first)) << r.id;
}

TEST(Timeline, SavedWithPasswordsMasked)
{
    Timeline t;
    const QString pass = QStringLiteral("pa55word");
    t.uartSent(1000, "AT+CWJAP=\"WN7330\",\"pa55word\"\r\n", {pass});
    t.uartReceived(1003, "AT+CWJAP=\"WN7330\",\"pa55word\"\r\n");
    t.peerSent(1100, A, "=cmd,\"x\"");
    t.uartReceived(1105, "\r\n+IPD,8:=cmd,\"x\"");
    const TimelineRecord record(t, 0);
    const QByteArray text = record.text();
    const QByteArray csv = record.csv();
    for (const QByteArray& saved : {text, csv}) {
        EXPECT_FALSE(saved.contains("pa55word")) << saved.constData();
        EXPECT_TRUE(saved.contains("AT+CWJAP=\"WN7330\",\"***\"")
                    || saved.contains("AT+CWJAP=\"\"WN7330\"\",\"\"***\"\""))
            << saved.constData();
    }
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], TimelineRecord::headers().join(QLatin1Char(',')));
    // A peer's data that starts like a formula stays text; quotes and commas stay in their field.
    EXPECT_TRUE(lines[3].contains(QStringLiteral(",\"'=cmd,\"\"x\"\"\",一致 #4,5 ms,"))) << lines[3].toStdString();
    const QStringList textLines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    EXPECT_EQ(textLines[1].split(QLatin1Char('\t')).size(), int(TimelineRecord::ColumnCount));
    EXPECT_EQ(textLines[1].split(QLatin1Char('\t'))[TimelineRecord::Side], QStringLiteral("模块串口"));
    EXPECT_EQ(textLines[3].split(QLatin1Char('\t'))[TimelineRecord::Side], QStringLiteral("电脑 ") + A);
}
