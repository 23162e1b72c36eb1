// The simulated module: its answers, the state behind them, its framing and
// timing, and the pseudo-terminal server that carries it.

#include "platform/code_page.h"
#include "sim/module.h"
#include "sim/pty_server.h"
#include "sim/stream.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <ostream>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace wn;

// Failure messages show the bytes as escaped text rather than as a list of chars.
[[maybe_unused]] static void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"';
    // Each byte is printed in one of four ways: CR as \r, LF as \n, a control byte or any byte
    // from 0x7f up as \x and two lowercase hex digits, and every other byte as itself. For
    // example, the GBK bytes of a Chinese name show as \xb0... rather than as unreadable
    // characters.
    for (char c : bytes) {
        // The cast to uchar is needed because char may be signed. Without it, a byte such as 0xB0
        // would compare as negative and `u >> 4` could index outside `hex`.
        const uchar u = uchar(c);
        if (c == '\r')
            *os << "\\r";
        else if (c == '\n')
            *os << "\\n";
        else if (u < 0x20 || u >= 0x7f) {
            // The high nibble picks the first digit and the low nibble the second, so byte 0x1B
            // prints as "\x1b".
            static const char hex[] = "0123456789abcdef";
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
        } else
            *os << c;
    }
    *os << '"';
}

namespace {

// Drives a SimModule with a fake clock.
struct Sim {
    // The constructor argument is the seed that SameSeedSameOutput varies. With it fixed at 7,
    // every Sim gives the same output for the same inputs.
    SimModule module{7};
    // The fake clock is in milliseconds. It starts at zero and only `send` moves it forward, so
    // timings in the tests are exact and no real time passes.
    qint64 now = 0;

    // Writes `bytes` now and returns what the module says in the next `settleMs`.
    QByteArray send(const QByteArray& bytes, qint64 settleMs = 5000)
    {
        // Input is stamped with the current fake time, and the clock then jumps by `settleMs`.
        // `takeOutput(now)` hands back only what the module has scheduled up to that moment. A
        // short settle therefore cuts off later stages: the join sent with 100 ms returns only its
        // echo.
        module.feed(bytes, now);
        now += settleMs;
        return module.takeOutput(now);
    }
    // `cmd` adds the CR LF that ends a command line; `send` passes bytes through unchanged.
    QByteArray cmd(const QByteArray& line, qint64 settleMs = 5000) { return send(line + "\r\n", settleMs); }

    // ASSERT_TRUE inside a void helper returns from `join` only. A failed join is reported, but
    // the calling test carries on with an unjoined module.
    void join() { ASSERT_TRUE(cmd(R"(AT+CWJAP="WN7330","5820417396")").endsWith("WIFI GOT IP\r\n\r\nOK\r\n")); }
};

// Pattern with "#" standing for an integer and "*" for anything.
bool matches(const QByteArray& text, const QByteArray& pattern)
{
    // The pattern is turned into a regular expression one byte at a time, with every other
    // character escaped so that "+", "?" and "(" stay literal. For example, "+CSYSHEAP:#\r\n"
    // matches "+CSYSHEAP:31200\r\n" and "+CSYSHEAP:-5\r\n".
    QString re;
    for (char c : pattern) {
        if (c == '#')
            re += QStringLiteral("-?\\d+");
        else if (c == '*')
            re += QStringLiteral(".*");
        else
            re += QRegularExpression::escape(QString(QChar::fromLatin1(c)));
    }
    // Anchoring forces the whole text to match, not just a part of it. DotMatchesEverythingOption
    // lets "*" run across CR and LF, which the multi-line answers need.
    QRegularExpression rx(QRegularExpression::anchoredPattern(re), QRegularExpression::DotMatchesEverythingOption);
    // fromLatin1 maps each byte to exactly one character. Text and pattern are converted the same
    // way, so GBK bytes compare byte for byte without being decoded.
    return rx.match(QString::fromLatin1(text)).hasMatch();
}

// The password here is the one the simulated module accepts for this network; any other password
// answers +CWJAP:2 and FAIL.
const QByteArray kJoinHome = R"(AT+CWJAP="WN7330","5820417396")";
// Starting this link succeeds only after a join, which is why most cases that use it list
// kJoinHome in their setup.
const QByteArray kStartTcp = R"(AT+CIPSTART="TCP","10.0.0.1",8080)";

}  // namespace

// The test is table driven, and every case runs on a fresh module.
TEST(SimModule, AnswersEachCommand)
{
    // `setup` lines are sent first and their answers are ignored. The answer to `command` must
    // then match `answer` as a `matches` pattern.
    struct Case {
        QList<QByteArray> setup;
        QByteArray command;
        QByteArray answer;  // after the echo
    };
    // A success or failure result follows the echo after an empty line, hence the leading CR LF.
    const QByteArray ok = "\r\nOK\r\n";
    const QByteArray err = "\r\nERROR\r\n";
    // Between them, the cases show that a missing network fails with +CWJAP:3 and a wrong password
    // with +CWJAP:2, and that AT+CWQAP answers OK before WIFI DISCONNECT. CIPMUX and CIPMODE=1
    // exclude each other, and a running server keeps CIPMUX from being turned off.
    const std::vector<Case> cases = {
        {{}, "AT", ok},
        {{}, "AT+NOSUCH", err},
        {{}, "hello", err},
        {{}, "AT+GMR", "AT version:*firmware:*\r\nOK\r\n"},
        {{}, "AT+CSYSWDTENABLE", ok},
        {{}, "AT+CSYSWDTDISABLE", ok},
        {{}, "AT+CSYSWDTCLEAR", ok},
        {{}, "AT+CSYSHEAP", "+CSYSHEAP:#\r\n" + ok},
        {{}, "AT+CIOADC", "+CIOADC:#\r\n" + ok},
        {{}, "AT+CIOREAD=15", "+CIOREAD:0\r\n" + ok},
        {{}, "AT+CIOREAD=6", err},
        {{}, "AT+CIOWRITE=17,1", err},
        {{}, "AT+CIOWRITE=2,2", err},
        {{}, "AT+CIOWRITE=2", err},
        {{}, "AT+CWSMARTSTART=1", ok},
        {{}, "AT+CWSMARTSTOP", ok},
        // work mode
        {{}, "AT+CWMODE?", "+CWMODE:3\r\n" + ok},
        {{"AT+CWMODE=1"}, "AT+CWMODE?", "+CWMODE:1\r\n" + ok},
        {{}, "AT+CWMODE=4", err},
        {{}, "AT+CWMODE=", err},
        {{}, "AT+CWMODE=1,2", err},
        {{"AT+CWMODE=2"}, "AT+CWLAP", err},
        {{"AT+CWMODE=2"}, kJoinHome, err},
        {{"AT+CWMODE=1"}, R"(AT+CWSAP="MyAP","12345678",5,3)", err},
        // addresses follow the mode and the connection
        {{},
         "AT+CIFSR",
         "+CIFSR:APIP,\"192.168.4.1\"\r\n+CIFSR:APMAC,\"*\"\r\n+CIFSR:STAIP,\"0.0.0.0\"\r\n+CIFSR:STAMAC,\"*\"\r\n"
             + ok},
        {{"AT+CWMODE=1", kJoinHome}, "AT+CIFSR", "+CIFSR:STAIP,\"192.168.1.105\"\r\n+CIFSR:STAMAC,\"*\"\r\n" + ok},
        {{"AT+CWMODE=2", R"(AT+CIPAP="192.168.7.1")"},
         "AT+CIFSR",
         "+CIFSR:APIP,\"192.168.7.1\"\r\n+CIFSR:APMAC,\"*\"\r\n" + ok},
        {{}, "AT+CWLIF", "+CWLIF:192.168.4.2,*\r\n" + ok},
        {{"AT+CWMODE=1"}, "AT+CWLIF", ok},
        // soft AP
        {{}, R"(AT+CWSAP="MyAP","12345678",5,3)", ok},
        {{}, R"(AT+CWSAP="MyAP","",1,0)", ok},
        {{}, R"(AT+CWSAP="MyAP","1234567",5,3)", err},
        {{}, R"(AT+CWSAP="MyAP","12345678",14,3)", err},
        {{}, R"(AT+CWSAP="MyAP","12345678",5,1)", err},
        {{}, R"(AT+CWSAP="MyAP","12345678",5)", err},
        {{}, R"(AT+CWSAP="MyAP,"12345678",5,3)", err},
        {{R"(AT+CWSAP="My\"AP","12345678",5,3)"}, "AT+CWSAP?", "+CWSAP:\"My\"AP\",\"12345678\",5,3\r\n" + ok},
        {{}, "AT+CWDHCP=1,1", ok},
        {{}, "AT+CWDHCP=3,1", err},
        {{}, "AT+CWAUTOCONN=0", ok},
        {{}, "AT+CWAUTOCONN=2", err},
        // joining
        {{}, R"(AT+CWJAP="WN7330")", err},
        {{}, "AT+CWJAP=WN7330,5820417396", err},
        {{}, R"(AT+CWJAP="Nowhere","12345678")", "+CWJAP:3\r\n\r\nFAIL\r\n"},
        {{}, R"(AT+CWJAP="WN7330","wrong-password")", "+CWJAP:2\r\n\r\nFAIL\r\n"},
        {{}, R"(AT+CWJAP="Guest","")", "WIFI CONNECTED\r\nWIFI GOT IP\r\n" + ok},
        {{}, "AT+CWJAP?", "No AP\r\n" + ok},
        {{kJoinHome}, "AT+CWJAP?", "+CWJAP:\"WN7330\"\r\n" + ok},
        {{kJoinHome}, "AT+CWQAP", ok + "WIFI DISCONNECT\r\n"},
        // settings
        {{}, "AT+CIPSTO=7200", ok},
        {{}, "AT+CIPSTO=7201", err},
        {{}, "AT+CIPSTO=-1", err},
        {{"AT+CIPSTO=90"}, "AT+CIPSTO?", "+CIPSTO:90\r\n" + ok},
        {{}, "AT+CIOBAUD=115200", "BAUD->115200\r\n" + ok},
        {{}, "AT+CIOBAUD=12345", err},
        {{}, R"(AT+CIPAP="192.168.5.1")", ok},
        {{}, R"(AT+CIPAP="192.168.5")", err},
        {{}, R"(AT+CIPSTA="256.1.1.1")", err},
        {{}, "AT+CIPSTA=192.168.1.9", err},
        {{}, R"(AT+CIPSTAMAC="02:11:22:33:44:55")", ok},
        {{}, R"(AT+CIPAPMAC="01:11:22:33:44:55")", err},
        {{}, R"(AT+CIPAPMAC="02:11:22:33:44")", err},
        {{}, "AT+GSLP=abc", err},
        // connections
        {{}, "AT+CIPMUX=1", ok},
        {{}, "AT+CIPMUX=2", err},
        {{}, "AT+CIPMODE=1", ok},
        {{"AT+CIPMUX=1"}, "AT+CIPMODE=1", err},
        {{"AT+CIPMODE=1"}, "AT+CIPMUX=1", err},
        {{}, "AT+CIPSERVER=1,8080", err},
        {{"AT+CIPMUX=1"}, "AT+CIPSERVER=1,8080", ok},
        {{"AT+CIPMUX=1"}, "AT+CIPSERVER=1,0", err},
        {{"AT+CIPMUX=1", "AT+CIPSERVER=1"}, "AT+CIPMUX=0", err},
        {{"AT+CIPMUX=1", "AT+CIPSERVER=1"}, "AT+CIPSERVER=0", ok},
        {{}, kStartTcp, err},  // not on an access point
        {{kJoinHome}, kStartTcp, "CONNECT\r\n" + ok},
        {{kJoinHome}, R"(AT+CIPSTART="UDP","10.0.0.1",8080,9000)", "CONNECT\r\n" + ok},
        {{kJoinHome}, R"(AT+CIPSTART="TCP","10.0.0.1",0)", err},
        {{kJoinHome}, R"(AT+CIPSTART="TCPX","10.0.0.1",80)", err},
        {{kJoinHome}, R"(AT+CIPSTART=0,"TCP","10.0.0.1",80)", err},  // link id in single mode
        {{kJoinHome}, R"(AT+CIPSTART="TCP","host.invalid",80)", "DNS Fail\r\n" + err},
        {{kJoinHome, kStartTcp}, kStartTcp, "ALREADY CONNECT\r\n" + err},
        {{kJoinHome, kStartTcp}, "AT+CIPMUX=1", "link is builded\r\n" + err},
        {{kJoinHome, kStartTcp}, "AT+CIPCLOSE", "CLOSED\r\n" + ok},
        {{}, "AT+CIPCLOSE", err},
        {{}, "AT+CIPSEND=5", err},  // no link
        {{kJoinHome, kStartTcp}, "AT+CIPSEND=2049", err},
        {{kJoinHome, kStartTcp}, "AT+CIPSEND=0", err},
        {{kJoinHome, kStartTcp}, "AT+CIPSEND", err},  // not in transparent mode
        {{kJoinHome, kStartTcp, "AT+CIPMODE=1"}, "AT+CIPSEND=5", err},
        {{}, R"(AT+PING="10.0.0.1")", err},
        {{kJoinHome}, R"(AT+PING="10.0.0.1")", "+#\r\n" + ok},
        {{kJoinHome}, R"(AT+PING="nothing.invalid")", "+timeout\r\n" + err},
    };
    // A new Sim per case keeps the state left by one case's setup from reaching the next.
    for (const Case& c : cases) {
        Sim sim;
        for (const QByteArray& line : c.setup)
            sim.cmd(line);
        const QByteArray out = sim.cmd(c.command);
        // The expected text is the echo of the command followed by the answer pattern. On failure,
        // the output is percent-encoded except for the listed characters, so CR and LF appear as
        // %0D%0A and stay visible.
        EXPECT_TRUE(matches(out, c.command + "\r\n" + c.answer))
            << "setup: " << c.setup.join(" | ").constData() << "\ncommand: " << c.command.constData()
            << "\nanswer:  " << out.toPercentEncoding("\"+,:=()<>.?- ").constData();
    }
}

// The tests here feed lines split, joined and stretched across writes, to check how the module
// finds where a line ends.
TEST(SimModule, LineFraming)
{
    Sim sim;
    // A CR alone ends the line, and the echo is normalised to CR LF.
    EXPECT_EQ(sim.send("AT\r"), "AT\r\n\r\nOK\r\n");
    // The LF that completes the previous CR is skipped. A bare LF then ends the second AT on its
    // own.
    EXPECT_EQ(sim.send("\nAT\n"), "AT\r\n\r\nOK\r\n");  // the LF after a CR is no second line
    // A partial line is buffered silently, without even an echo, until its end arrives in a later
    // write.
    EXPECT_EQ(sim.send("A"), "");
    EXPECT_EQ(sim.send("T+CIPMUX?\r"), "AT+CIPMUX?\r\n+CIPMUX:0\r\n\r\nOK\r\n");
    // Empty lines produce neither an echo nor an answer.
    EXPECT_EQ(sim.send("\r\n\r\n"), "");  // empty lines are ignored
    // Two commands in one write are each answered in turn, in order.
    EXPECT_EQ(sim.send("AT\r\nAT\r\n"), "AT\r\n\r\nOK\r\nAT\r\n\r\nOK\r\n");
    EXPECT_EQ(sim.send("+++"), "");  // outside transparent mode the escape is ignored

    // An overlong line is refused without being echoed, and memory stays bounded.
    const QByteArray huge(1 << 20, 'A');
    // Sending 1 MiB with no line end produces nothing.
    EXPECT_EQ(sim.send(huge), "");
    // When the line end finally arrives, the overlong line gets ERROR with no echo.
    EXPECT_EQ(sim.send(huge + "\r\n"), "\r\nERROR\r\n");
    // The bytes held for the unfinished line stay under 64 KiB, although 1 MiB was sent.
    EXPECT_LT(sim.module.pendingBytes(), 64 * 1024);
    // The refusal leaves framing intact, so the next command is answered normally.
    EXPECT_EQ(sim.send("AT\r\n"), "AT\r\n\r\nOK\r\n");
}

TEST(SimModule, JoinThenStatus)
{
    Sim sim;
    // STATUS:5 is the state before any network has been joined.
    EXPECT_EQ(sim.cmd("AT+CIPSTATUS"), "AT+CIPSTATUS\r\nSTATUS:5\r\n\r\nOK\r\n");

    // The join answers in stages, and the module is busy until it is done.
    EXPECT_EQ(sim.cmd(kJoinHome, 100), kJoinHome + "\r\n");
    // With only 100 ms settled, the join has given its echo alone. An AT sent during the next 1500
    // ms gets "busy p..." while the join reports WIFI CONNECTED.
    EXPECT_EQ(sim.cmd("AT", 1500), "AT\r\nbusy p...\r\nWIFI CONNECTED\r\n");
    // Another second of silence brings the IP and the join's own final OK.
    EXPECT_EQ(sim.send("", 1000), "WIFI GOT IP\r\n\r\nOK\r\n");
    // The status then follows the connection: 2 once joined, 3 with an open link, 4 after the link
    // closes, and 5 again after quitting the network.
    EXPECT_EQ(sim.cmd("AT+CIPSTATUS"), "AT+CIPSTATUS\r\nSTATUS:2\r\n\r\nOK\r\n");

    sim.cmd(kStartTcp);
    // The "#" stands for the local port, which is not fixed.
    EXPECT_TRUE(matches(sim.cmd("AT+CIPSTATUS"),
                        "AT+CIPSTATUS\r\nSTATUS:3\r\n+CIPSTATUS:0,\"TCP\",\"10.0.0.1\",8080,#,0\r\n\r\nOK\r\n"));
    sim.cmd("AT+CIPCLOSE");
    EXPECT_EQ(sim.cmd("AT+CIPSTATUS"), "AT+CIPSTATUS\r\nSTATUS:4\r\n\r\nOK\r\n");

    // Joining the network with the Chinese name takes its GBK bytes.
    const QByteArray office = SimModule::officeSsidGbk();
    const QByteArray joinOffice = "AT+CWJAP=\"" + office + "\",\"" + SimModule::kOfficePassword + "\"";
    // Joining a second network first drops the current one, hence WIFI DISCONNECT before the new
    // connection.
    EXPECT_EQ(sim.cmd(joinOffice), joinOffice + "\r\nWIFI DISCONNECT\r\nWIFI CONNECTED\r\nWIFI GOT IP\r\n\r\nOK\r\n");
    EXPECT_EQ(sim.cmd("AT+CWJAP?"), "AT+CWJAP?\r\n+CWJAP:\"" + office + "\"\r\n\r\nOK\r\n");
    // The same name in UTF-8 gives different bytes from the GBK name, so the module finds no such
    // network and fails with code 3.
    const QByteArray utf8 = R"(AT+CWJAP="办公室网络","88886666")";
    EXPECT_TRUE(sim.cmd(utf8).endsWith("+CWJAP:3\r\n\r\nFAIL\r\n"));

    sim.cmd("AT+CWQAP");
    EXPECT_EQ(sim.cmd("AT+CIPSTATUS"), "AT+CIPSTATUS\r\nSTATUS:5\r\n\r\nOK\r\n");
}

TEST(SimModule, MultipleConnectionsSendWithLinkId)
{
    Sim sim;
    sim.join();
    EXPECT_EQ(sim.cmd("AT+CIPMUX=1"), "AT+CIPMUX=1\r\n\r\nOK\r\n");
    // Once CIPMUX=1 is set, a start without a link id is refused.
    EXPECT_EQ(sim.cmd(kStartTcp), kStartTcp + "\r\n\r\nERROR\r\n");  // the link id is required now
    // In multiple-connection mode, connection reports carry the link id as a prefix.
    EXPECT_EQ(sim.cmd(R"(AT+CIPSTART=0,"TCP","10.0.0.1",80)"),
              "AT+CIPSTART=0,\"TCP\",\"10.0.0.1\",80\r\n0,CONNECT\r\n\r\nOK\r\n");
    EXPECT_EQ(sim.cmd(R"(AT+CIPSTART=3,"UDP","10.0.0.2",53)"),
              "AT+CIPSTART=3,\"UDP\",\"10.0.0.2\",53\r\n3,CONNECT\r\n\r\nOK\r\n");
    // Link 3 is already in use, so reusing it is refused even for another host.
    EXPECT_TRUE(sim.cmd(R"(AT+CIPSTART=3,"TCP","10.0.0.9",80)").endsWith("ALREADY CONNECT\r\n\r\nERROR\r\n"));
    EXPECT_TRUE(sim.cmd("AT+CIPSTATUS").contains("+CIPSTATUS:3,\"UDP\",\"10.0.0.2\",53,"));

    // After OK, the module shows the "> " prompt and waits for exactly 4 data bytes.
    EXPECT_EQ(sim.cmd("AT+CIPSEND=3,4"), "AT+CIPSEND=3,4\r\n\r\nOK\r\n> ");
    // "ab\r\n" is 4 bytes, so its CR LF counts as data and ends the send.
    EXPECT_EQ(sim.send("ab\r\n"), "\r\nRecv 4 bytes\r\n\r\nSEND OK\r\n");
    // A send without a link id is refused in this mode, as is one naming link 5.
    EXPECT_EQ(sim.cmd("AT+CIPSEND=4"), "AT+CIPSEND=4\r\n\r\nERROR\r\n");
    EXPECT_EQ(sim.cmd("AT+CIPSEND=1,4"), "AT+CIPSEND=1,4\r\n\r\nERROR\r\n");  // link 1 is not open
    EXPECT_EQ(sim.cmd("AT+CIPSEND=5,4"), "AT+CIPSEND=5,4\r\n\r\nERROR\r\n");

    // In multiple-connection mode, a close needs an id.
    EXPECT_EQ(sim.cmd("AT+CIPCLOSE"), "AT+CIPCLOSE\r\n\r\nERROR\r\n");
    // Id 5 closes every open link, and each closure is reported in id order.
    EXPECT_EQ(sim.cmd("AT+CIPCLOSE=5"), "AT+CIPCLOSE=5\r\n0,CLOSED\r\n3,CLOSED\r\n\r\nOK\r\n");
    // Link 0 was closed by the previous command, so closing it again fails.
    EXPECT_EQ(sim.cmd("AT+CIPCLOSE=0"), "AT+CIPCLOSE=0\r\n\r\nERROR\r\n");
}

TEST(SimModule, SendTakesExactlyNBytes)
{
    Sim sim;
    sim.join();
    // A single link, without CIPMUX, is open before the sends below.
    sim.cmd(kStartTcp);
    // Command, data with line ends inside and the next command in one write.
    EXPECT_EQ(sim.send("AT+CIPSEND=6\r\nab\r\ncdAT\r\n"),
              "AT+CIPSEND=6\r\n\r\nOK\r\n> \r\nRecv 6 bytes\r\n\r\nSEND OK\r\nAT\r\n\r\nOK\r\n");
    // Data trickling in, with "+++" taken as data while the count is not met.
    EXPECT_EQ(sim.cmd("AT+CIPSEND=5"), "AT+CIPSEND=5\r\n\r\nOK\r\n> ");
    // Data arrives in pieces of 1, 1 and 3 bytes, each with 10 ms of settling. Nothing is answered
    // until the fifth byte arrives.
    EXPECT_EQ(sim.send("\r", 10), "");
    EXPECT_EQ(sim.send("+", 10), "");
    // The five bytes are complete once "+++" is received, so here the escape is taken as data.
    EXPECT_EQ(sim.send("+++", 10), "\r\nRecv 5 bytes\r\n\r\nSEND OK\r\n");
    // Command parsing resumes right after the counted bytes.
    EXPECT_EQ(sim.send("AT\r\n"), "AT\r\n\r\nOK\r\n");
}

TEST(SimModule, TransparentModeEndsWithEscape)
{
    Sim sim;
    sim.join();
    sim.cmd(kStartTcp);
    sim.cmd("AT+CIPMODE=1");
    // The prompt in transparent mode is "\r\n>", which differs from the "> " given for a counted
    // send.
    EXPECT_EQ(sim.cmd("AT+CIPSEND"), "AT+CIPSEND\r\n\r\nOK\r\n\r\n>");
    // Once transparent sending starts, every byte is data, including command lines; none is echoed
    // or answered.
    EXPECT_EQ(sim.send("AT\r\nAT+RST\r\n"), "");  // data, not commands
    // The escape ends the mode only when "+++" arrives alone. Here, and with the CR LF that
    // follows in the next write, it is still data.
    EXPECT_EQ(sim.send("x+++"), "");  // "+++" inside other data is data
    EXPECT_EQ(sim.send("+++\r\n"), "");
    // The module is still in transparent mode, so this AT is also swallowed.
    EXPECT_EQ(sim.cmd("AT"), "");
    EXPECT_EQ(sim.send("+++"), "");
    // After a "+++" written on its own, commands are answered again.
    EXPECT_EQ(sim.cmd("AT"), "AT\r\n\r\nOK\r\n");
    // Leaving transparent sending does not change the stored mode.
    EXPECT_EQ(sim.cmd("AT+CIPMODE?"), "AT+CIPMODE?\r\n+CIPMODE:1\r\n\r\nOK\r\n");
}

TEST(SimModule, ResetRestoreAndSleepBanner)
{
    Sim sim;
    sim.join();
    sim.cmd("AT+CIPMUX=1");
    sim.cmd("AT+CWMODE=1");

    // With 100 ms settled, only the OK has been sent; the reboot follows it.
    EXPECT_EQ(sim.cmd("AT+RST", 100), "AT+RST\r\n\r\nOK\r\n");
    // Input sent while the module boots is dropped, with no echo or answer later.
    EXPECT_EQ(sim.cmd("AT", 150), "");  // booting: input is lost
    // The boot output has arrived within a further 200 ms.
    QByteArray boot = sim.send("", 200);
    EXPECT_TRUE(boot.endsWith("\r\nready\r\n")) << boot.constData();
    // The ready line is preceded by more than 20 bytes of boot output.
    EXPECT_GT(boot.size(), 20);  // the boot noise comes first
    // Runtime settings are gone, flash settings stay, and the module rejoins.
    EXPECT_EQ(sim.cmd("AT+CIPMUX?", 10), "AT+CIPMUX?\r\n+CIPMUX:0\r\n\r\nOK\r\n");
    // The station mode is kept in flash and survives the reset. With 2000 ms settled, the
    // automatic rejoin also reports after the answer.
    EXPECT_EQ(sim.cmd("AT+CWMODE?", 2000), "AT+CWMODE?\r\n+CWMODE:1\r\n\r\nOK\r\nWIFI CONNECTED\r\nWIFI GOT IP\r\n");
    EXPECT_EQ(sim.cmd("AT+CIPSTATUS"), "AT+CIPSTATUS\r\nSTATUS:2\r\n\r\nOK\r\n");

    // RESTORE also forgets the flash settings: no rejoin, default mode.
    EXPECT_TRUE(sim.cmd("AT+RESTORE").endsWith("\r\nready\r\n"));
    EXPECT_EQ(sim.cmd("AT+CWMODE?"), "AT+CWMODE?\r\n+CWMODE:3\r\n\r\nOK\r\n");
    EXPECT_EQ(sim.cmd("AT+CIPSTATUS"), "AT+CIPSTATUS\r\nSTATUS:5\r\n\r\nOK\r\n");

    // Deep sleep: silent and deaf for the time asked, then the banner.
    EXPECT_EQ(sim.cmd("AT+GSLP=1500", 1000), "AT+GSLP=1500\r\n\r\nOK\r\n");
    // Sent between 1000 and 1400 ms into the sleep, this AT is lost.
    EXPECT_EQ(sim.cmd("AT", 400), "");
    // By 1600 ms the module has woken and printed its banner.
    EXPECT_TRUE(sim.send("", 200).endsWith("\r\nready\r\n"));
    EXPECT_EQ(sim.cmd("AT"), "AT\r\n\r\nOK\r\n");
    // A sleep "forever" is cut short so the simulation stays usable.
    EXPECT_EQ(sim.cmd("AT+GSLP=0", SimModule::kMaxSleepMs - 1), "AT+GSLP=0\r\n\r\nOK\r\n");
    EXPECT_TRUE(sim.send("", 200).endsWith("\r\nready\r\n"));
}

// Every way of restarting leaves the module's RAM as at power-on, whatever the commands changed
// before: the server's port and the watchdog included, since neither is kept in flash.
TEST(SimModule, EveryRestartClearsTheWholeRuntimeState)
{
    // Each of the three restart commands gets a fresh module, so one restart cannot hide what
    // another leaves behind.
    for (const QByteArray& restart : {QByteArray("AT+RST"), QByteArray("AT+GSLP=100"), QByteArray("AT+RESTORE")}) {
        Sim sim;
        // A new module starts with its runtime state as after a reset.
        EXPECT_TRUE(sim.module.runtimeAsAfterReset());
        sim.join();
        for (const char* line :
             {"AT+CIPMUX=1", "AT+CIPSERVER=1,8080", "AT+CIPSTO=60", "AT+CSYSWDTDISABLE", "AT+CWSMARTSTART=1", "ATE0"})
            sim.cmd(line);
        // The lines above change the mux mode, the server and its port, the timeout, the watchdog,
        // smart config and echo. Any one of them left set would make this check fail.
        EXPECT_FALSE(sim.module.runtimeAsAfterReset());
        // Only 10 ms is settled, so the state is checked right after the restart command, before
        // booting ends.
        sim.cmd(restart, 10);
        EXPECT_TRUE(sim.module.runtimeAsAfterReset()) << restart.constData();
        // 3000 ms covers the boot, and the sleep of 100 ms, before the next command.
        sim.send("", 3000);
        // The timeout set to 60 is back at its default of 180.
        EXPECT_EQ(sim.cmd("AT+CIPSTO?"), "AT+CIPSTO?\r\n+CIPSTO:180\r\n\r\nOK\r\n") << restart.constData();
    }
}

TEST(SimModule, EchoOnAndOff)
{
    Sim sim;
    // The ATE0 line is echoed itself, because echo is switched off only after it.
    EXPECT_EQ(sim.cmd("ATE0"), "ATE0\r\n\r\nOK\r\n");  // switched off after this line
    EXPECT_EQ(sim.cmd("AT"), "\r\nOK\r\n");
    EXPECT_EQ(sim.cmd("AT+BAD"), "\r\nERROR\r\n");
    // Echo is still off when ATE1 arrives, so ATE1 is not echoed; later lines are.
    EXPECT_EQ(sim.cmd("ATE1"), "\r\nOK\r\n");
    EXPECT_EQ(sim.cmd("AT"), "AT\r\n\r\nOK\r\n");
}

TEST(SimModule, GpioReadsWhatWasWritten)
{
    Sim sim;
    // These pins are the ones accepted for writing; pin 6 is refused for reading, and pin 17 for
    // writing.
    for (int pin : {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16}) {
        // Writing 1 and then 0 catches a pin whose read value never changes.
        for (int level : {1, 0}) {
            const QByteArray n = QByteArray::number(pin);
            // ASSERT stops the whole test at the first pin whose write is refused.
            ASSERT_TRUE(sim.cmd("AT+CIOWRITE=" + n + "," + QByteArray::number(level)).endsWith("\r\nOK\r\n")) << pin;
            EXPECT_EQ(sim.cmd("AT+CIOREAD=" + n),
                      "AT+CIOREAD=" + n + "\r\n+CIOREAD:" + QByteArray::number(level) + "\r\n\r\nOK\r\n");
        }
    }
}

TEST(SimModule, ScanListsChineseNameInGbkInPieces)
{
    Sim sim;
    // Feeding at time 0 directly, without `send`, lets the loop below collect output at its own
    // due times.
    sim.module.feed("AT+CWLAP\r\n", 0);
    QByteArray all;
    int pieces = 0;
    // `nextDueMs` gives the time of the next scheduled output, or a negative value once none is
    // left. Taking output exactly at each due time counts the separate pieces of the scan list.
    for (qint64 due = sim.module.nextDueMs(); due >= 0; due = sim.module.nextDueMs()) {
        all += sim.module.takeOutput(due);
        ++pieces;
    }
    // More than three pieces shows the list arrives in parts, not in one write.
    EXPECT_GT(pieces, 3);
    EXPECT_TRUE(all.endsWith("\r\nOK\r\n"));
    const QByteArray gbk = SimModule::officeSsidGbk();
    // The scanned network's name appears as its raw GBK bytes inside the list entry.
    EXPECT_TRUE(matches(all, "*\r\n+CWLAP:(4,\"" + gbk + "\",#,\"*\",#)\r\n*"));
    // Decoded as the console decodes it (through code page 936 on Windows).
    const QString text = decodeText(all);
    EXPECT_TRUE(text.contains(QStringLiteral("+CWLAP:(4,\"办公室网络\",")));
    // Decoding must not replace any byte, which shows the name's bytes are valid for decodeText.
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
}

TEST(SimModule, SameSeedSameOutput)
{
    // Each command is followed by 200 polls 7 ms apart, 1400 ms in all. Every piece is logged with
    // its time, so a change in timing shows up as well as a change in content.
    auto run = [](quint32 seed) {
        SimModule m(seed);
        QByteArray log;
        qint64 t = 0;
        for (const char* line : {"AT+CWLAP\r\n", "AT+CSYSHEAP\r\n", "AT+CIOADC\r\n", "AT+GMR\r\n", "AT+RST\r\n"}) {
            m.feed(line, t);
            for (int i = 0; i < 200; ++i, t += 7)
                log += QByteArray::number(t) + ":" + m.takeOutput(t) + "|";
        }
        return log;
    };
    // Equal seeds must give identical logs, and seeds 3 and 4 must give different ones.
    EXPECT_EQ(run(3), run(3));
    EXPECT_NE(run(3), run(4));
}

TEST(SimStream, FeedIsLinedGbkText)
{
    // The size is 80 × 100 + 37 = 8037 bytes, with line ends.
    const QByteArray feed = simStreamFeed(80 * 100 + 37, true);
    ASSERT_EQ(feed.size(), 80 * 100 + 37);
    EXPECT_EQ(feed, simStreamFeed(80 * 100 + 37, true));
    const QList<QByteArray> lines = feed.split('\n');
    // The 100 full lines of 80 bytes with their LF make 8000 bytes. The last 37 are 36 bytes and
    // an LF, and the final LF leaves an empty 102nd element.
    ASSERT_EQ(lines.size(), 102);  // 101 lines and nothing after the last LF
    QSet<QByteArray> distinct;
    for (int i = 0; i < 100; ++i) {
        const QByteArray& line = lines[i];
        // Each full line has 79 bytes before its LF, its only CR being the last of them.
        ASSERT_EQ(line.size(), 79) << i;
        EXPECT_TRUE(line.endsWith(" \r")) << i;  // blanks at both ends of every line
        EXPECT_TRUE(line.startsWith(" #")) << i;
        EXPECT_EQ(line.count('\r'), 1);
        const QString text = decodeText(line);
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << i;
        // Every line has at least one character from U+4E00 up.
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4e00; })) << i;
        distinct.insert(line);
    }
    // No two of the 100 full lines are equal.
    EXPECT_EQ(distinct.size(), 100);
    // The partial last line alternates space and dot for 35 bytes, starting with a space, then
    // ends with CR.
    QByteArray tail;
    for (int i = 0; i < 35; ++i)
        tail += i % 2 ? '.' : ' ';
    EXPECT_EQ(lines[100], tail + '\r');

    // Without line ends the feed is one unbroken run, still starting and ending with a space.
    const QByteArray flat = simStreamFeed(5000, false);
    EXPECT_EQ(flat.size(), 5000);
    EXPECT_FALSE(flat.contains('\r') || flat.contains('\n'));
    EXPECT_TRUE(flat.startsWith(' ') && flat.endsWith(' '));
    EXPECT_FALSE(decodeText(flat).contains(QChar::ReplacementCharacter));
    // A size of zero gives an empty feed.
    EXPECT_TRUE(simStreamFeed(0, true).isEmpty());
}

#ifdef Q_OS_UNIX

namespace {

// Reads from fd, spinning the event loop, until `needle` arrives or time runs out.
QByteArray readUntil(int fd, const QByteArray& needle, int timeoutMs = 3000)
{
    // The loop stops as soon as the accumulated bytes contain the needle, or when the timeout
    // passes. On timeout it returns what it has, so callers must check the result.
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (!got.contains(needle) && clock.elapsed() < timeoutMs) {
        // Pending events are handled for up to 5 ms, so objects on this thread, the server
        // included, can act between reads.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        char buf[512];
        // The descriptor is non-blocking, so read returns -1 at once when nothing is waiting. The
        // 1 ms sleep then keeps the loop from spinning.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
        else
            ::usleep(1000);
    }
    return got;
}

// The result is the process's user plus system CPU time in seconds. For example, user 1 s 500000
// µs and system 0 s 250000 µs give 1.75.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

TEST(SimPtyServer, ServesClientsThatComeAndGo)
{
    SimPtyServer server;
    QString error;
    // On failure, start fills `error`, which the assertion prints.
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const QByteArray path = server.devicePath().toLocal8Bit();
    ASSERT_TRUE(path.startsWith("/dev/")) << path.constData();

    // Two rounds check that a client opening the device after the first one closed it is served as
    // well.
    for (int round = 0; round < 2; ++round) {
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. O_NONBLOCK is
        // what readUntil relies on.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << round;
        // "AT+GMR\r\n" is exactly 8 bytes, all of which must be written.
        ASSERT_EQ(::write(fd, "AT+GMR\r\n", 8), 8);
        const QByteArray answer = readUntil(fd, "\r\nOK\r\n");
        EXPECT_TRUE(answer.startsWith("AT+GMR\r\nAT version:")) << round << answer.constData();
        EXPECT_TRUE(answer.endsWith("\r\nOK\r\n")) << round << answer.constData();
        ::close(fd);

        // Nobody on the line: the server must idle, not spin on the master.
        const double before = cpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(300, &idle, &QEventLoop::quit);
        idle.exec();
        // During 300 ms with no client, the process may use under 0.1 s of CPU, which a loop
        // spinning on the master would exceed.
        EXPECT_LT(cpuSeconds() - before, 0.1) << round;
    }
}

#endif
