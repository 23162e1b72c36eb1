// Reading the module's answers: the scan lines, the join and status answers, the links, and the
// table that explains error and status lines (which the guide's troubleshooting page repeats).
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "answers/answer_notes.h"
#include "answers/module_answers.h"
#include "answers/scan_answer.h"
#include "answers/signal_history.h"
#include "platform/code_page.h"

using namespace wn;

namespace {

// Turns UTF-8 text into the bytes `encodeText` gives for it, so a case can hold a non-ASCII name
// as the module would send it.
QByteArray gbk(const char* utf8)
{
    return encodeText(QString::fromUtf8(utf8));
}

}  // namespace

TEST(ScanAnswer, LinesParsedOrRefused)
{
    // An empty `mac` means only the MAC's length is checked. A null `name` together with the
    // "invalid GBK bytes" label means the name is not compared at all.
    struct Case {
        const char* what;
        QByteArray line;
        bool ok;
        QString name;
        int ecn = 0, rssi = 0, channel = 0;
        QString mac = {};
    };
    // Accepted MACs come back lower-case, and a trailing carriage return is ignored. The expected
    // names show that a quote inside a name does not end it: the name runs to the quote after
    // which an rssi, a MAC and a channel read. Quotes, commas and even a MAC-like run therefore
    // stay in the name. Fields after the channel are ignored.
    const Case cases[] = {
        {"plain", "+CWLAP:(3,\"WN7330\",-48,\"02:4e:37:33:30:01\",6)", true, "WN7330", 3, -48, 6, "02:4e:37:33:30:01"},
        {"GBK name", "+CWLAP:(4,\"" + gbk("办公室网络") + "\",-61,\"02:4E:37:33:30:02\",1)\r", true, "办公室网络", 4,
         -61, 1, "02:4e:37:33:30:02"},
        {"quotes and a comma in the name", "+CWLAP:(2,\"Cafe \"Corner\", 2F\",-93,\"0a:1b:2c:3d:4e:64\",4)", true,
         "Cafe \"Corner\", 2F", 2, -93, 4},
        {"a MAC-like name", "+CWLAP:(0,\"x\",-1,\"aa:bb:cc:dd:ee:ff\",3\",-70,\"02:00:00:00:00:01\",13)", true,
         "x\",-1,\"aa:bb:cc:dd:ee:ff\",3", 0, -70, 13, "02:00:00:00:00:01"},
        {"empty name (hidden network)", "+CWLAP:(3,\"\",-80,\"02:00:00:00:00:02\",11)", true, "", 3, -80, 11},
        {"newer firmware's extra fields", "+CWLAP:(3,\"AP\",-50,\"02:00:00:00:00:03\",6,-12,0,4,4,7,1)", true, "AP", 3,
         -50, 6},
        {"channel 14 and an unknown encryption", "+CWLAP:(9,\"JP\",-70,\"02:00:00:00:00:04\",14)", true, "JP", 9, -70,
         14},
        {"invalid GBK bytes",
         "+CWLAP:(0,\"a\xff\xfe"
         "b\",-60,\"02:00:00:00:00:05\",1)",
         true, QString(), 0, -60, 1},
        {"cut mid-line", "+CWLAP:(3,\"WN7330\",-48,\"02:4e:37:33", false, {}},
        {"cut before the channel", "+CWLAP:(3,\"WN7330\",-48,\"02:4e:37:33:30:01\",)", false, {}},
        {"no MAC", "+CWLAP:(3,\"WN7330\",-48)", false, {}},
        {"rssi not a number", "+CWLAP:(3,\"WN7330\",strong,\"02:4e:37:33:30:01\",6)", false, {}},
        {"rssi above 0", "+CWLAP:(3,\"WN7330\",12,\"02:4e:37:33:30:01\",6)", false, {}},
        {"name not quoted", "+CWLAP:(3,WN7330,-48,\"02:4e:37:33:30:01\",6)", false, {}},
        {"encryption missing", "+CWLAP:(\"WN7330\",-48,\"02:4e:37:33:30:01\",6)", false, {}},
        {"not a scan line", "+CWJAP:\"WN7330\"", false, {}},
        {"empty", "", false, {}},
        {"only the head", "+CWLAP:()", false, {}},
    };
    for (const Case& c : cases) {
        ScanEntry e;
        // 7 is a sentinel that no accepted line can set, since an rssi above 0 is refused; it
        // proves a refused line leaves the entry untouched.
        e.rssi = 7;
        ASSERT_EQ(parseScanLine(c.line, e), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(e.rssi, 7) << c.what << ": left unchanged";
            continue;
        }
        // The name decoded from invalid bytes is not compared here; that case is checked on its
        // own below.
        if (!c.name.isNull() || QByteArrayView(c.what) != "invalid GBK bytes") {
            EXPECT_EQ(e.name, c.name) << c.what;
        }
        EXPECT_EQ(e.encryption, c.ecn) << c.what;
        EXPECT_EQ(e.rssi, c.rssi) << c.what;
        EXPECT_EQ(e.channel, c.channel) << c.what;
        // Every accepted MAC is 17 characters: six hex pairs joined by colons.
        EXPECT_EQ(e.mac.size(), 17) << c.what;
        if (!c.mac.isEmpty()) {
            EXPECT_EQ(e.mac, c.mac) << c.what;
        }
    }
    ScanEntry bad;
    ASSERT_TRUE(parseScanLine("+CWLAP:(0,\"a\xff\xfe"
                              "b\",-60,\"02:00:00:00:00:05\",1)",
                              bad));
    // Shown as the code page reads it; the bytes themselves are kept for telling networks apart.
    EXPECT_TRUE(bad.name.startsWith('a')) << bad.name.toStdString();
    // The raw bytes survive unchanged even where the decoded name cannot show them.
    EXPECT_EQ(bad.rawName,
              QByteArray("a\xff\xfe"
                         "b"));
}

// Codes without a name are shown with the number itself. The bar thresholds fall between the
// pairs: -55 dBm still gives four bars and -56 gives three; -67 still gives three and -70 gives
// two.
TEST(ScanAnswer, EncryptionNamesAndBars)
{
    EXPECT_EQ(encryptionName(0), "开放（无密码）");
    EXPECT_EQ(encryptionName(3), "WPA2-PSK");
    EXPECT_EQ(encryptionName(4), "WPA/WPA2-PSK");
    EXPECT_EQ(encryptionName(9), "未知（9）");
    const std::pair<int, int> bars[] = {{-30, 4}, {-55, 4}, {-56, 3}, {-67, 3}, {-70, 2}, {-85, 1}, {-95, 0}};
    for (const auto& [rssi, n] : bars)
        EXPECT_EQ(signalBars(rssi), n) << rssi;
    // A three-bar reading still gives four characters, so the text is not one mark per bar.
    EXPECT_EQ(signalBarsText(-60).size(), 4);
}

TEST(ModuleAnswers, ScanInPiecesWithNoiseAndIpdData)
{
    ModuleAnswers a;
    int scans = 0;
    QObject::connect(&a, &ModuleAnswers::scanned, [&] { ++scans; });
    // The echo, the networks, a packet whose data looks like an answer, a cut line and a garbled
    // one, then OK: fed a few bytes at a time.
    const QByteArray answer = "AT+CWLAP\r\r\n+CWLAP:(3,\"" + gbk("实验室") + "\",-55,\"0a:1b:2c:3d:4e:62\",11)\r\n"
        + "\r\n+IPD,0,40:+CWLAP:(0,\"fake\",-1,\"00:00:00:00:00:00\",1)\r\n"
        + "+CWLAP:(4,\"Office\",-61,\"02:4e:37:33:30:02\",1)\r\n" + "+CWLAP:(0,\"cut\",-7\r\n"
        + "+CWLAP:(0,\"x\",-50,\"zz\",1)\r\n" + "+IPD,5:OK\r\n\r\n" + "\r\nOK\r\n";
    // Three-byte pieces split every line, and the multi-byte name characters too, across calls;
    // the byte offset stands in for the time.
    for (qsizetype i = 0; i < answer.size(); i += 3)
        a.take(answer.mid(i, 3), 1000 + i);
    ASSERT_EQ(scans, 1);
    ASSERT_EQ(a.networks().size(), 2);
    EXPECT_EQ(a.networks()[0].name, "实验室");
    EXPECT_EQ(a.networks()[1].name, "Office");
    // The cut line and the line with MAC "zz" are counted as skipped; the network inside the +IPD
    // payload is neither kept nor counted.
    EXPECT_EQ(a.skippedLines(), 2);

    // An answer ended by ERROR shows nothing new; the next scan replaces the last one whole.
    a.take("AT+CWLAP\r\n+CWLAP:(0,\"a\",-50,\"02:00:00:00:00:01\",1)\r\n\r\nERROR\r\n", 5000);
    EXPECT_EQ(scans, 1);
    // No echo comes first here, yet the lines ended by OK still count as a scan and replace the
    // list whole. The scan time is the one passed with the bytes that ended it.
    a.take("+CWLAP:(0,\"b\",-50,\"02:00:00:00:00:02\",1)\r\n\r\nOK\r\n", 6000);
    ASSERT_EQ(scans, 2);
    ASSERT_EQ(a.networks().size(), 1);
    EXPECT_EQ(a.networks()[0].name, "b");
    EXPECT_EQ(a.scannedAtMs(), 6000);
}

TEST(ModuleAnswers, ThousandNetworksAndBoundedGarbage)
{
    // The last two MAC bytes come from i: i/256+16 in hex, then i%256+256 in hex cut to two
    // digits, which keeps a leading zero. For i = 999 this gives "13:e7", so all 1000 MACs differ.
    // The rssi runs from -40 to -99 and the channel from 1 to 13.
    QByteArray answer;
    for (int i = 0; i < 1000; ++i) {
        answer += "+CWLAP:(" + QByteArray::number(i % 5) + ",\"net" + QByteArray::number(i) + "\","
            + QByteArray::number(-40 - i % 60) + ",\"02:00:00:00:" + QByteArray::number(i / 256 + 16, 16) + ":"
            + QByteArray::number(i % 256 + 256, 16).right(2) + "\"," + QByteArray::number(1 + i % 13) + ")\r\n";
    }
    ModuleAnswers a;
    a.take(answer + "\r\nOK\r\n", 0);
    ASSERT_EQ(a.networks().size(), 1000);
    EXPECT_EQ(a.networks()[999].name, "net999");
    EXPECT_EQ(a.skippedLines(), 0);

    // A line without end and a packet of garbage: memory stays bounded, the next answer reads.
    a.take(QByteArray(5 << 20, 'x'), 1);
    // The leading line end closes the 5 MiB line. The packet's three data bytes are line-end
    // characters, and they must not upset the reading of the query that follows them.
    a.take("\r\n+IPD,0,3:\r\n\r\nAT+CWJAP?\r\n+CWJAP:\"WN7330\"\r\n\r\nOK\r\n", 2);
    EXPECT_EQ(a.joined(), "WN7330");
}

TEST(ModuleAnswers, JoinedNetworkFromQueriesStatusAndEvents)
{
    struct Step {
        QByteArray bytes;
        QByteArray joined;
        bool connected;
    };
    const QByteArray office = gbk("办公室网络");
    // The first step names the joined network from the query. A disconnect event, status 5, a
    // failed join and "No AP" each clear it. A query answer carrying MAC, channel and rssi keeps
    // the quotes and comma in the name.
    const Step steps[] = {
        {"AT+CWJAP?\r\n+CWJAP:\"" + office + "\"\r\n\r\nOK\r\n", office, true},
        {"WIFI DISCONNECT\r\n", "", false},
        // The echoed join names the network (never keeping the password); the events confirm it.
        {"AT+CWJAP=\"WN7330\",\"5820417396\"\r\nWIFI CONNECTED\r\n", "WN7330", true},
        {"WIFI GOT IP\r\n\r\nOK\r\n", "WN7330", true},
        {"AT+CIPSTATUS\r\nSTATUS:5\r\n\r\nOK\r\n", "", false},
        {"AT+CWJAP=\"Guest\",\"\"\r\n+CWJAP:3\r\n\r\nFAIL\r\n", "", false},
        {"AT+CWJAP?\r\nNo AP\r\n\r\nOK\r\n", "", false},
        {"+CWJAP:\"Lab, \"2F\"\",\"02:00:00:00:00:09\",6,-58\r\n\r\nOK\r\n", "Lab, \"2F\"", true},
    };
    ModuleAnswers a;
    QList<int> signal;
    // Only the query answer that carries a MAC and an rssi emits this signal. The plain
    // `+CWJAP:"name"` answer does not, which is why the list of readings ends with a single value.
    QObject::connect(&a, &ModuleAnswers::joinedSignal, [&](const QByteArray&, const QString& mac, int rssi, qint64) {
        EXPECT_EQ(mac, "02:00:00:00:00:09");
        signal.append(rssi);
    });
    int i = 0;
    for (const Step& s : steps) {
        // The step index doubles as the time, so any failure can be traced to its step.
        a.take(s.bytes, i);
        EXPECT_EQ(a.joined(), s.joined) << "step " << i;
        EXPECT_EQ(a.stationConnected(), s.connected) << "step " << i;
        ++i;
    }
    EXPECT_EQ(signal, QList<int>{-58});
}

TEST(ModuleAnswers, LinksFromStatusConnectCloseAndData)
{
    ModuleAnswers a;
    a.take("AT+CIPSTART=0,\"TCP\",\"example.com\",80\r\n0,CONNECT\r\n\r\nOK\r\n", 100);
    a.take("AT+CIPSTART=2,\"UDP\",\"192.168.1.9\",5000,6000\r\n2,CONNECT\r\n\r\nOK\r\n", 200);
    // Links are keyed by their id, not by position: `at(2)` is valid with only two links.
    ASSERT_EQ(a.links().size(), 2u);
    EXPECT_EQ(a.links().at(0).type, "TCP");
    EXPECT_EQ(a.links().at(0).remote, "example.com");
    EXPECT_EQ(a.links().at(0).remotePort, 80);
    EXPECT_EQ(a.links().at(0).sinceMs, 100);
    EXPECT_EQ(a.links().at(2).localPort, 6000);

    // Data each way: "+IPD" (whatever its data holds) and confirmed sends.
    a.take("\r\n+IPD,0,7:CLOSED\r\n\r\n+IPD,2,3:abc", 300);
    // Sent bytes go to the link named in the echoed AT+CIPSEND, once the module confirms them.
    a.take("AT+CIPSEND=2,5\r\n\r\nOK\r\n> \r\nRecv 5 bytes\r\n\r\nSEND OK\r\n", 400);
    EXPECT_EQ(a.links().at(0).bytesIn, 7);
    EXPECT_EQ(a.links().at(2).bytesIn, 3);
    EXPECT_EQ(a.links().at(2).bytesOut, 5);
    EXPECT_EQ(a.links().at(0).bytesOut, 0);

    // The status answer is the module's word: its addresses, and what it no longer lists is gone.
    a.take("AT+CIPSTATUS\r\nSTATUS:3\r\n+CIPSTATUS:0,\"TCP\",\"203.0.113.7\",80,4096,0\r\n"
           "+CIPSTATUS:3,\"TCP\",\"192.168.4.2\",51000,333,1\r\n\r\nOK\r\n",
           500);
    ASSERT_EQ(a.links().size(), 2u);
    EXPECT_EQ(a.links().at(0).remote, "203.0.113.7");
    EXPECT_EQ(a.links().at(0).localPort, 4096);
    EXPECT_EQ(a.links().at(0).sinceMs, 100);
    EXPECT_TRUE(a.links().at(3).server);
    EXPECT_EQ(a.links().at(3).sinceMs, 500);

    a.take("3,CLOSED\r\n", 600);
    EXPECT_EQ(a.links().size(), 1u);
    // A single-link module names no id.
    ModuleAnswers single;
    // With no id in CONNECT or +IPD, the link is held under id 0.
    single.take("AT+CIPSTART=\"TCP\",\"192.168.4.2\",8080\r\nCONNECT\r\n\r\nOK\r\n+IPD,4:ping", 0);
    ASSERT_EQ(single.links().size(), 1u);
    EXPECT_EQ(single.links().at(0).bytesIn, 4);
    single.take("CLOSED\r\n", 1);
    EXPECT_TRUE(single.links().empty());
}

TEST(SignalHistory, PointsPerNetworkBoundedAndCsv)
{
    SignalHistory h;
    ScanEntry a{3, "a", "a", -50, "02:00:00:00:00:01", 1};
    ScanEntry b{0, "", "=cmd(), \"x\"", -70, "02:00:00:00:00:02", 6};
    h.addScan({a, b}, 1000);
    a.rssi = -55;
    h.addScan({a}, 2000);
    h.add(a.mac, "a", -60, 1500);  // behind the last point: dropped
    ASSERT_EQ(h.points(a.mac).size(), 2);
    EXPECT_EQ(h.points(a.mac)[1].rssi, -55);
    const QString csv = QString::fromUtf8(h.csv());
    // The expected rows are a header, then one row per reading in time order: a and b at 1000,
    // then a at 2000.
    const QStringList rows = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4) << csv.toStdString();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("时间,名称,MAC,信号(dBm)")));
    // A name from the air never reaches a spreadsheet as a formula, and keeps its comma and quotes.
    EXPECT_TRUE(rows[2].contains(QStringLiteral(",\"'=cmd(), \"\"x\"\"\",02:00:00:00:00:02,-70")))
        << rows[2].toStdString();
    // Past the cap, adding points keeps the count at `kMaxPoints`.
    for (int i = 0; i < SignalHistory::kMaxPoints + 10; ++i)
        h.add(a.mac, "a", -50, 3000 + i);
    EXPECT_EQ(h.points(a.mac).size(), SignalHistory::kMaxPoints);
}

TEST(AnswerNotes, ExplainsEveryErrorAndStatusLineOfTheModule)
{
    const char* const lines[] = {
        "ERROR",     "FAIL",     "busy p...", "+CWJAP:1",         "+CWJAP:2",        "+CWJAP:3",        "+CWJAP:4",
        "SEND FAIL", "SEND OK",  "No AP",     "WIFI CONNECTED",   "WIFI GOT IP",     "WIFI DISCONNECT", "STATUS:2",
        "STATUS:3",  "STATUS:4", "STATUS:5",  "ALREADY CONNECT",  "link is builded", "DNS Fail",        "bind fail",
        "no change", "+timeout", "ready",     "waiting for host", "Recv 22 bytes",   "0,CONNECT",       "4,CLOSED",
        "CLOSED",    "busy s..."};
    for (const char* line : lines) {
        // Each status line must find an entry with a non-empty meaning. Lines with a number in
        // them (link ids, byte counts, status codes) are matched by their form.
        const AnswerNote* n = explainAnswer(QString::fromLatin1(line));
        ASSERT_NE(n, nullptr) << line;
        EXPECT_FALSE(n->meaning.isEmpty()) << line;
    }
    // As the receive log shows them: time stamps and blanks around the line.
    ASSERT_NE(explainAnswer(u"[12:00:01.250] busy p...  "), nullptr);
    EXPECT_EQ(explainAnswer(u"[12:00:01.250] busy p...")->line, "busy p...");
    EXPECT_EQ(explainAnswer(u"+CWJAP:2")->meaning, "加入网络失败：密码错误。");
    // Only a whole line matches: the echo and OK, an ERROR inside a scan answer, "ERRORS" and
    // "hello ERROR" are all unexplained.
    for (const char16_t* other :
         {u"OK", u"AT+CWLAP", u"+CWLAP:(3,\"ERROR\",-50,\"02:00:00:00:00:01\",1)", u"", u"ERRORS", u"hello ERROR"})
        EXPECT_EQ(explainAnswer(QStringView(other)), nullptr) << QString::fromUtf16(other).toStdString();
    // The tip carries the entry's meaning and a section of remedies.
    const QString tip = answerTip(*explainAnswer(u"+CWJAP:3"));
    EXPECT_TRUE(tip.contains(QStringLiteral("找不到这个网络"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("处理办法"))) << tip.toStdString();
}

TEST(AnswerNotes, TroubleshootingPageCarriesTheTable)
{
    // The guide's table is this table: run with WN_UPDATE_GUIDE=1 to write it into the page.
    const QString path = QStringLiteral(WN_SOURCE_DIR "/docs/guide/troubleshooting.md");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString page = QString::fromUtf8(f.readAll());
    f.close();
    const qsizetype begin = page.indexOf(QLatin1String(kGuideBegin));
    const qsizetype end = page.indexOf(QLatin1String(kGuideEnd));
    ASSERT_GE(begin, 0);
    ASSERT_GT(end, begin);
    // Skips the begin marker and the one character after it, so the compared region starts past
    // that character.
    const qsizetype from = begin + qsizetype(strlen(kGuideBegin)) + 1;
    const QString expected = answerNotesMarkdown();
    if (qEnvironmentVariableIsSet("WN_UPDATE_GUIDE")) {
        // In update mode the region between the markers is rewritten and the test returns without
        // comparing.
        page.replace(from, end - from, expected);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(page.toUtf8());
        return;
    }
    // Comparing as std::string lets gtest print both texts when the page and the table differ.
    EXPECT_EQ(page.mid(from, end - from).toStdString(), expected.toStdString())
        << "run the test with WN_UPDATE_GUIDE=1 to write the table into " << path.toStdString();
}
