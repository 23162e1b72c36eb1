// Recording a session into a script, without a window: sessions (sends with their parts, pulses,
// the bytes that came back and when) against the script text they must become. Every script
// written must also read back as a script.
#include <gtest/gtest.h>

#include "recorder/session_recording.h"
#include "script/script.h"

using namespace wn;

namespace {

// A session as the window hears it: a command's parts end in the line end, as the send road
// hands them on.
struct Session {
    // Events in the order the window would record them; writeRecordedScript reads them straight
    // from this list.
    QList<RecordedEvent> events;
    // Each builder returns *this, so a case is written as one chain of sends, answers and pulses.
    Session& send(qint64 t, QList<RecordedPart> parts)
    {
        RecordedEvent e;
        e.kind = RecordedEvent::Kind::Sent;
        // atMs is the session time in milliseconds; the writer takes gaps and waits from it, e.g.
        // the 1250 ms after "+++" becomes "wait 1200ms".
        e.atMs = t;
        e.parts = std::move(parts);
        events.append(e);
        return *this;
    }
    // cmd gives the text and the line end as separate parts; send with one part, as for "+++" or
    // "hello", carries no line end.
    Session& cmd(qint64 t, const QString& text) { return send(t, {{text}, {QStringLiteral("\r\n")}}); }
    // hex sets only bytes and no parts, and the writer escapes them into a send line
    // ("\x00\xFF…").
    Session& hex(qint64 t, const QByteArray& bytes)
    {
        RecordedEvent e;
        e.kind = RecordedEvent::Kind::Sent;
        e.atMs = t;
        e.bytes = bytes;
        events.append(e);
        return *this;
    }
    // Received bytes are attributed to the latest step before them; bytes before the first send
    // answer nothing.
    Session& in(qint64 t, const QByteArray& bytes)
    {
        RecordedEvent e;
        e.kind = RecordedEvent::Kind::Received;
        e.atMs = t;
        e.bytes = bytes;
        events.append(e);
        return *this;
    }
    // pulse records a control-line action, which becomes a statement of its own (dtr off, reset,
    // …) or only a comment for Break.
    Session& pulse(qint64 t, RecordedLine line)
    {
        RecordedEvent e;
        e.kind = RecordedEvent::Kind::Line;
        e.atMs = t;
        e.line = line;
        events.append(e);
        return *this;
    }
};

// The join command is split so that only the password part is flagged secret (its second member,
// true); the writer puts ${PASS} in its place and leaves out its echo.
const QList<RecordedPart> joinParts(const QString& password)
{
    return {{QStringLiteral("AT+CWJAP=\"")}, {QStringLiteral("WN7330")}, {QStringLiteral("\",\"")}, {password, true},
            {QStringLiteral("\"")},          {QStringLiteral("\r\n")}};
}

struct Case {
    const char* name;
    Session session;
    // The expected text after the heading, which the test adds as "# 录制\n".
    const char* script;  // after the heading line
};

}  // namespace

TEST(Recorder, SessionsBecomeScripts)
{
    // A statement with an expectation is padded to 24 columns before expect, e.g. "AT+CIFSR" (8)
    // plus 16 spaces, or takes three spaces when it is longer. Answers that came 1850 and 2000 ms
    // after their send earn "timeout 4s" in these cases.
    const QList<Case> cases = {
        {"a command passes on its OK; what came before the first send is not its answer",
         Session().in(0, "boot\r\n").cmd(10, "AT").in(20, "AT\r\n\r\nOK\r\n"), "AT\n"},
        {"the join: the password by name, its echo left out, the last status line, room for its time",
         Session()
             .send(0, joinParts("5820417396"))
             .in(5, "AT+CWJAP=\"WN7330\",\"5820417396\"\r\n")
             .in(1200, "WIFI CONNECTED\r\n")
             .in(1800, "WIFI GOT IP\r\n")
             .in(1850, "\r\nOK\r\n"),
         "# 密码没有写进脚本：运行前在“变量”栏填 PASS=…；不开窗口运行时加 --set PASS=…\n"
         "AT+CWJAP=\"WN7330\",\"${PASS}\"   expect \"WIFI GOT IP\" timeout 4s\n"},
        {"the address captured, and the later send of it by name; a link's connect by its line",
         Session()
             .cmd(0, "AT+CIFSR")
             .in(30, "AT+CIFSR\r\n+CIFSR:STAIP,\"192.168.1.105\"\r\n+CIFSR:STAMAC,\"18:fe:34:a1:b2:c3\"\r\n\r\nOK\r\n")
             .cmd(500, "AT+CIPSTART=\"TCP\",\"192.168.1.105\",8080")
             .in(600, "AT+CIPSTART=\"TCP\",\"192.168.1.105\",8080\r\nCONNECT\r\n\r\nOK\r\n"),
         "AT+CIFSR                expect /\\+CIFSR:STAIP,\"(\\d+\\.\\d+\\.\\d+\\.\\d+)\"/ -> IP\n"
         "AT+CIPSTART=\"TCP\",\"${IP}\",8080   expect \"CONNECT\"\n"},
        {"the send prompt, then the data and its SEND OK",
         Session()
             .cmd(0, "AT+CIPSEND=5")
             .in(10, "AT+CIPSEND=5\r\n\r\nOK\r\n> ")
             .send(100, {{QStringLiteral("hello")}})
             .in(120, "\r\nRecv 5 bytes\r\n\r\nSEND OK\r\n"),
         "AT+CIPSEND=5            expect \">\"\n"
         "send \"hello\"            expect \"SEND OK\"\n"},
        {"an asynchronous line after the OK the user waited for: a wait of its own",
         Session()
             .cmd(0, "AT+RST")
             .in(10, "AT+RST\r\n\r\nOK\r\n")
             .in(400, "\x8f\x12garbage\r\n")
             .in(900, "ready\r\n")
             .cmd(2000, "AT")
             .in(2010, "OK\r\n"),
         "AT+RST\n"
         "expect \"ready\"\n"
         "AT\n"},
        {"a refusal recorded is what the step expects again, and says so",
         Session().cmd(0, "AT+CWMODE=9").in(10, "AT+CWMODE=9\r\n\r\nERROR\r\n"),
         "AT+CWMODE=9             expect \"ERROR\"   # 录制时模块这样回答\n"},
        {"no answer: sent without waiting, the pause after +++ kept",
         Session().send(0, {{QStringLiteral("+++")}}).cmd(1250, "AT").in(1260, "OK\r\n").cmd(3000, "AT+GMR"),
         "send \"+++\"\n"
         "wait 1200ms\n"
         "AT\n"
         "send \"AT+GMR\\r\\n\"   # 录制时没有等到应答\n"},
        {"hex bytes as they are",
         Session().hex(0,
                       QByteArray("\x00\xff"
                                  "A\"$",
                                  5)),
         "send \"\\x00\\xFFA\\\"\\$\"\n"},
        {"a text a command statement cannot hold is sent as it is, with its OK",
         Session().cmd(0, "AT ${X} #1").in(10, "OK\r\n"), "send \"AT \\${X} #1\\r\\n\"  expect \"OK\"\n"},
        {"line pulses; the boot's ready awaited; a break noted",
         Session()
             .pulse(0, RecordedLine::DtrOff)
             .pulse(5, RecordedLine::RtsOn)
             .pulse(10, RecordedLine::Reset)
             .in(300, "\r\nready\r\n")
             .pulse(500, RecordedLine::Download)
             .pulse(800, RecordedLine::Break),
         "dtr off\n"
         "rts on\n"
         "reset\n"
         "expect \"ready\"\n"
         "download\n"
         "# 这里发送过中断信号（break），脚本没有这一步\n"},
        {"the joined network: its MAC captured, its signal strength any number",
         Session().cmd(0, "AT+CWJAP?").in(20, "+CWJAP:\"WN7330\",\"02:4e:37:33:30:01\",6,-48\r\n\r\nOK\r\n"),
         "AT+CWJAP?               expect /\\+CWJAP:\"WN7330\",\"([0-9A-Fa-f:]{17})\",6,-?\\d+/ -> MAC\n"},
        {"a list by its prefix; a link id by any digit",
         Session()
             .cmd(0, "AT+CWLAP")
             .in(2000,
                 "+CWLAP:(3,\"A\",-48,\"02:4e:37:33:30:01\",6)\r\n+CWLAP:(0,\"B\",-70,\"02:4e:37:33:30:03\",11)"
                 "\r\n\r\nOK\r\n")
             .cmd(3000, "AT+CIPSTART=1,\"TCP\",\"example.com\",80")
             .in(3100, "1,CONNECT\r\n\r\nOK\r\n"),
         "AT+CWLAP                expect \"+CWLAP:\" timeout 4s\n"
         "AT+CIPSTART=1,\"TCP\",\"example.com\",80   expect /-?\\d+,CONNECT/\n"},
        {"a password in a text sent as it is; a line holding it never becomes an expectation",
         Session()
             .send(0, {{QStringLiteral("key ")}, {QStringLiteral("s3cr\"t"), true}})
             .in(10, "key s3cr\"t\r\nWIFI CONNECTED\r\n"),
         "# 密码没有写进脚本：运行前在“变量”栏填 PASS=…；不开窗口运行时加 --set PASS=…\n"
         "send \"key ${PASS}\"      expect \"WIFI CONNECTED\"\n"},
        {"nothing recorded", Session(), "# 没有录到发送或控制线操作\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The heading text passed here becomes the script's first comment line.
        const QString text = writeRecordedScript(c.session.events, QStringLiteral("录制"));
        EXPECT_EQ(text.toStdString(), (QStringLiteral("# 录制\n") + QString::fromUtf8(c.script)).toStdString());
        // No secret part's text may appear anywhere in the script, whether in the command, its
        // echo or an expectation.
        for (const RecordedEvent& e : c.session.events) {
            for (const RecordedPart& p : e.parts) {
                if (p.secret) {
                    EXPECT_FALSE(text.contains(p.text));
                }
            }
        }
        // An empty session writes only comment lines, so there is no statement to parse.
        if (c.session.events.isEmpty())
            continue;  // comments only: nothing to run
        Script s;
        ScriptError error;
        // PASS is supplied so that ${PASS} resolves; parsing must succeed for every written
        // script.
        EXPECT_TRUE(parseScript(text.toUtf8(), {{QStringLiteral("PASS"), QStringLiteral("x")}}, &s, &error))
            << error.toString().toStdString();
    }
}

TEST(Recorder, KeepsWhatAnswersAndStaysBounded)
{
    SessionRecording r;
    // An answer before any send is not recorded at all: no event, and the recording stays empty.
    r.received("before\r\n", 0);  // before the first send: no step's answer
    EXPECT_TRUE(r.isEmpty());
    EXPECT_TRUE(r.events().isEmpty());
    r.sent({{QStringLiteral("AT")}, {QStringLiteral("\r\n")}}, "AT\r\n", 10);
    // kMaxAnswerBytes − 6 bytes of 'x', then the 6 bytes "\r\nOK\r\n", fill the bound exactly;
    // "more" and the later "dropped" lie beyond it and are discarded, leaving 3 events.
    r.received(QByteArray(SessionRecording::kMaxAnswerBytes - 6, 'x'), 20);
    r.received("\r\nOK\r\nmore", 30);  // only the part up to the bound is kept
    r.received("dropped", 40);
    ASSERT_EQ(r.events().size(), 3);
    EXPECT_EQ(r.events()[2].bytes, "\r\nOK\r\n");
    // A line action starts a new step, so the answer after it is counted against a fresh bound.
    r.line(RecordedLine::Reset, 50);
    r.received("\r\nready\r\n", 60);  // a new step: its answer counts afresh
    // Five events: the send, two answers, the reset and its answer.
    EXPECT_EQ(r.events().size(), 5);
    EXPECT_EQ(r.steps(), 2);
    EXPECT_EQ(r.script(QStringLiteral("h")).toStdString(), "# h\nAT\nreset\nexpect \"ready\"\n");

    SessionRecording many;
    // kMaxSteps + 3 sends: the last three are dropped and counted, and the answer after them is
    // not kept either, so events hold only the kept sends.
    for (int i = 0; i < SessionRecording::kMaxSteps + 3; ++i)
        many.sent({{QStringLiteral("AT")}, {QStringLiteral("\r\n")}}, "AT\r\n", i);
    many.received("OK\r\n", 99999);
    EXPECT_EQ(many.steps(), SessionRecording::kMaxSteps);
    EXPECT_EQ(many.dropped(), 3);
    EXPECT_EQ(many.events().size(), SessionRecording::kMaxSteps);
}
