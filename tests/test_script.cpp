// The AT-script language and its runner: the parser's refusals (each naming line and column,
// nothing run), and runs against a fake link with a fake clock and against the simulated
// module's state machine.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "console/console.h"
#include "fake_clock.h"
#include "fakes.h"
#include "script/runner.h"
#include "script/script.h"
#include "script/script_execution.h"
#include "script_helpers.h"
#include "sim/module.h"

using namespace wn;
using wn::test::expectRefusals;
using wn::test::parseOk;

// Each row gives a name, the input, the expected line and column, and a piece of the message.
// Columns count from 1: in "  sned" the keyword after two spaces is at column 3. Column 0 goes
// with refusals about a whole line or the whole file.
TEST(ScriptParser, RefusesBadInputNamingLineAndColumn)
{
    QByteArray deep;
    for (int i = 0; i < 1000; ++i)
        deep += "repeat 2\n";
    deep += "AT\n";
    for (int i = 0; i < 1000; ++i)
        deep += "end\n";
    // The NUL case passes an explicit length of 8 because a plain literal would stop at the
    // embedded \x00. In the command case, `AT+CWJAP="lab,"x"` has quotes at columns 10, 15 and 17,
    // so the third quote opens the string that never ends.
    expectRefusals({
        {"empty file", "", 1, 0, "空的"},
        {"only comments", "# nothing\n\n   # still nothing\n", 3, 0, "没有要执行的步骤"},
        {"NUL bytes", QByteArray("AT\n\x01\x02\x00\x03\n", 8), 2, 0, "NUL"},
        {"control bytes", "AT\nAT\x01\x02\n", 2, 3, "控制字符"},
        {"not UTF-8", "AT\nAT+CWJAP=\"\xff\xfe\"\n", 2, 0, "UTF-8"},
        {"10 MB script", QByteArray(10 * 1024 * 1024, 'A'), 1, 0, "1 MB"},
        {"100,000-char line", "AT\n" + QByteArray(100000, 'A') + "\n", 2, 0, "太长"},
        {"unknown keyword", "AT\n  sned \"x\"\n", 2, 3, "未知的关键字“sned”"},
        {"unterminated quote in a command", "AT+CWJAP=\"lab,\"x\"\n", 1, 17, "引号没有结束"},
        {"unterminated quote in send", "send \"abc\n", 1, 6, "引号没有结束"},
        {"unterminated regex", "expect /OK\n", 1, 8, "/"},
        {"bad regex", "expect /a(b/\n", 1, -1, "正则表达式有误"},
        {"repeat without end", "AT\nrepeat 3\n  AT\n", 2, 1, "缺少对应的 end"},
        {"end without repeat", "AT\nend\n", 2, 1, "没有对应的 repeat"},
        {"1,000-deep repeats", deep, 33, 1, "嵌套太深"},
        {"unset variable", "set A=1\nAT+CWJAP=\"${A}\",\"${UNSET}\"\n", 2, 18, "${UNSET}"},
        {"broken variable", "AT+X=${A\n", 1, 6, "${"},
        {"bad duration", "wait 5 s\n", 1, 6, "500ms"},
        {"zero timeout", "AT timeout 0ms\n", 1, 12, "大于 0"},
        {"huge duration", "wait 99999999999s\n", 1, 6, "时间"},
        {"repeat count", "repeat -1\nAT\nend\n", 1, 8, "次数"},
        {"trailing words", "AT+GMR foo\n", 1, 8, "多余的内容"},
        {"expect twice", "AT expect \"a\" expect \"b\"\n", 1, 15, "多余的内容"},
        {"bad escape", "send \"a\\qb\"\n", 1, 8, "转义"},
        {"bad hex escape", "send \"\\xZ1\"\n", 1, 7, "十六进制"},
        {"not GBK", "send \"\xF0\x9F\x98\x80\"\n", 1, 7, "GBK"},  // at the character itself
        {"empty expect", "expect \"\"\n", 1, 8, "空的"},
        {"bad set", "set 1A=x\n", 1, 5, "set 名字=值"},
        {"line break from a value", "set A=\"x\\r\\nAT+RST\"\nAT+CWJAP=${A}\n", 2, 10, "换行"},
        {"quote from a value", "set A=\"a\\\",\\\"b\"\nAT+CWJAP=\"${A}\",\"p\"\n", 2, 11, "双引号"},
    });
}

// The first line carries a UTF-8 byte order mark and a CRLF line end, and both are accepted.
// Comments may follow a value with `#`, and `timeout 3s` sets the default timeout for later steps.
TEST(ScriptParser, ReadsTheLanguage)
{
    const Script s = parseOk("\xEF\xBB\xBF# join the lab network\r\n"
                             "set SSID=lab   # a comment after a value\n"
                             "timeout 3s\n"
                             "AT+RST                      expect \"ready\" timeout 5s\n"
                             "AT+CWJAP=\"${SSID}\",\"${PASS}\"   expect /WIFI GOT IP|ALREADY/ timeout 20s\n"
                             "at+gmr\n"
                             "repeat 2\n"
                             "  send \"+++\"  # no line end\n"
                             "  send \"a\\r\\n\\\"\\\\\\x1A${SSID}\" expect \"SEND OK\"\n"
                             "  wait 200ms\n"
                             "end\n"
                             "expect /a\\/b/\n",
                             {{QStringLiteral("PASS"), QStringLiteral("p w#")}});
    // The `set` and `timeout` lines and the comments yield no steps, while `repeat` and `end` each
    // become one. That gives AT+RST, join, at+gmr, repeat, send, send, wait, end and expect, nine
    // in all.
    ASSERT_EQ(s.steps.size(), 9);
    const ScriptStep& rst = s.steps[0];
    EXPECT_EQ(rst.kind, ScriptStep::Kind::Command);
    EXPECT_EQ(rst.text, QStringLiteral("AT+RST"));
    EXPECT_EQ(rst.expect.kind, ScriptMatch::Kind::Text);
    EXPECT_EQ(rst.expect.text, QStringLiteral("ready"));
    EXPECT_EQ(rst.timeoutMs, 5000);
    EXPECT_EQ(rst.line, 4);
    const ScriptStep& join = s.steps[1];
    // Both variables are substituted in the sent text. The given PASS value keeps its space and
    // `#` intact.
    EXPECT_EQ(join.text, QStringLiteral("AT+CWJAP=\"lab\",\"p w#\""));
    // Reports show the line as written: a value given from outside never appears in them.
    EXPECT_EQ(join.title,
              QStringLiteral("AT+CWJAP=\"${SSID}\",\"${PASS}\"   expect /WIFI GOT IP|ALREADY/ timeout 20s"));
    EXPECT_EQ(join.expect.kind, ScriptMatch::Kind::Regex);
    EXPECT_EQ(s.steps[2].text, QStringLiteral("at+gmr"));
    EXPECT_EQ(s.steps[2].expect.kind, ScriptMatch::Kind::Ok);
    EXPECT_EQ(s.steps[2].timeoutMs, 3000);  // the default set by `timeout`
    // A RepeatBegin's jump is the index of its `end` step (7), and the end's jump points back to
    // the repeat (3).
    EXPECT_EQ(s.steps[3].kind, ScriptStep::Kind::RepeatBegin);
    EXPECT_EQ(s.steps[3].jump, 7);
    EXPECT_EQ(s.steps[4].text, QStringLiteral("+++"));
    // A `send` with no `expect` does not await a reply. Its title drops the trailing comment.
    EXPECT_FALSE(s.steps[4].awaits);
    EXPECT_EQ(s.steps[4].title, QStringLiteral("send \"+++\""));
    EXPECT_EQ(s.steps[5].text, QStringLiteral("a\r\n\"\\\x1A") + QStringLiteral("lab"));
    EXPECT_TRUE(s.steps[5].awaits);
    EXPECT_EQ(s.steps[6].timeoutMs, 200);
    EXPECT_EQ(s.steps[7].jump, 3);
    EXPECT_EQ(s.steps[8].expect.text, QStringLiteral("a/b"));
    // The run length counts 3 steps before the loop, the 3 body steps twice, and the final expect,
    // giving 10.
    EXPECT_EQ(s.runLength(), 3 + 2 * 3 + 1);
}

TEST(ScriptParser, GivenValuesWinOverTheFileAndAssignmentsParse)
{
    // The file's `set PASS=default` loses to the value given from outside.
    const Script s =
        parseOk("set PASS=default\nAT+X=\"${PASS}\"\n", {{QStringLiteral("PASS"), QStringLiteral("given")}});
    EXPECT_EQ(s.steps[0].text, QStringLiteral("AT+X=\"given\""));
    QString name, value;
    // The split is at the first `=`, so the value keeps "a=b". An empty name, a name containing
    // `-`, or no `=` at all is refused.
    EXPECT_TRUE(parseAssignment(QStringLiteral("PASS=a=b"), &name, &value));
    EXPECT_EQ(name, QStringLiteral("PASS"));
    EXPECT_EQ(value, QStringLiteral("a=b"));
    EXPECT_FALSE(parseAssignment(QStringLiteral("=x"), &name, &value));
    EXPECT_FALSE(parseAssignment(QStringLiteral("A-B=x"), &name, &value));
    EXPECT_FALSE(parseAssignment(QStringLiteral("noequals"), &name, &value));
}

TEST(ScriptParser, LoadsFilesAndRefusesMissingOnes)
{
    QTemporaryDir dir;
    Script s;
    ScriptError e;
    EXPECT_FALSE(loadScript(dir.filePath(QStringLiteral("none.at")), {}, &s, &e));
    EXPECT_EQ(e.line, 0);
    EXPECT_TRUE(e.message.contains(QStringLiteral("找不到")));
    QFile big(dir.filePath(QStringLiteral("big.at")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    const QByteArray line = "AT\n";
    // This writes 10 MB / 3 bytes of "AT\n", far above the 1 MB limit, and it is still refused as
    // a whole file.
    for (int i = 0; i < 10 * 1024 * 1024 / line.size(); ++i)
        big.write(line);
    big.close();
    EXPECT_FALSE(loadScript(big.fileName(), {}, &s, &e));
    EXPECT_EQ(e.line, 0);  // about the whole file
    EXPECT_TRUE(e.message.contains(QStringLiteral("1 MB")));
}

namespace {

// A link that records what was sent; the test plays the module and the clock.
struct FakeLink : IScriptLink {
    // A refused send sets the reason, returns false and records nothing. Otherwise the text is
    // recorded first and only then handed to onSend, so a hook already sees it in `sent`.
    bool send(const QString& text, QString* why) override
    {
        if (refuse) {
            *why = QStringLiteral("写入串口失败");
            return false;
        }
        sent << text;
        if (onSend)
            onSend(text);
        return true;
    }
    QStringList sent;
    bool refuse = false;
    std::function<void(const QString&)> onSend;
};

// `link` is declared before `runner`, so it exists when the runner is built over it and is
// destroyed after the runner. Every finished step is appended to `results`.
struct FakeRun {
    FakeLink link;
    std::unique_ptr<ScriptRunner> runner;
    QList<StepResult> results;
    explicit FakeRun(const QByteArray& text)
    {
        runner = std::make_unique<ScriptRunner>(parseOk(text), link);
        runner->onStepFinished = [this](const StepResult& r) { results << r; };
    }
};

}  // namespace

TEST(ScriptRunner, CommandsPassOnOkAndFailOnTheModulesRefusal)
{
    struct Case {
        const char* name;
        QByteArray script;
        QByteArray reply;
        StepResult::Status status;
        const char* detail;
    };
    const QList<Case> cases = {
        {"OK after the echo", "AT+GMR\n", "AT+GMR\r\nversion\r\n\r\nOK\r\n", StepResult::Status::Passed, ""},
        {"ERROR", "AT+X\n", "AT+X\r\n\r\nERROR\r\n", StepResult::Status::Failed, "ERROR"},
        {"FAIL", "AT+CWJAP=\"a\",\"b\"\n", "+CWJAP:3\r\n\r\nFAIL\r\n", StepResult::Status::Failed, "FAIL"},
        {"busy", "AT\n", "busy p...\r\n", StepResult::Status::Failed, "busy"},
        {"OK inside a word is not OK", "AT\n", "NOOK\r\n", StepResult::Status::TimedOut, "OK"},
        {"expected text", "AT+RST expect \"ready\"\n", "\r\nOK\r\n garbage \r\nready\r\n", StepResult::Status::Passed,
         ""},
        {"expected text after a failure", "AT+X expect \"ready\"\n", "ERROR\r\nready\r\n", StepResult::Status::Failed,
         "ERROR"},
        {"the echo does not satisfy an expect", "AT+CWJAP=\"lab\" expect \"lab\"\n", "AT+CWJAP=\"lab\"\r\n",
         StepResult::Status::TimedOut, "\"lab\""},
        {"a regular expression", "AT+CIFSR expect /STAIP,\"(\\d+\\.){3}\\d+\"/\n", "+CIFSR:STAIP,\"192.168.1.7\"\r\n",
         StepResult::Status::Passed, ""},
        {"expecting ERROR on purpose", "AT+X expect \"ERROR\"\n", "ERROR\r\n", StepResult::Status::Passed, ""},
    };
    // Each script starts at 0, and the reply arrives at time 10 in 3-byte pieces. The clock then
    // moves to 1999, still inside the 2 s default timeout, and then to 20000, where anything still
    // waiting times out. Either way exactly one result must exist.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRun run(c.script);
        run.runner->start(0);
        // Split the reply so no line arrives whole.
        for (qsizetype i = 0; i < c.reply.size(); i += 3)
            run.runner->received(c.reply.mid(i, 3), 10);
        run.runner->advance(1999);
        run.runner->advance(20000);
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_EQ(run.results[0].status, c.status);
        EXPECT_TRUE(run.results[0].detail.contains(QString::fromUtf8(c.detail))) << run.results[0].detail.toStdString();
        // A step that did not pass must keep the bytes it received whenever any arrived.
        if (c.status != StepResult::Status::Passed) {
            EXPECT_FALSE(run.results[0].reply.isEmpty() && !c.reply.isEmpty());
        }
    }
}

TEST(ScriptRunner, TimesOutWaitsRepeatsAndStops)
{
    // This script traces the clock through a wait, a repeat and a final timeout.
    FakeRun run("AT\nwait 100ms\nrepeat 2\nsend \"x\"\nend\nexpect \"never\" timeout 500ms\n");
    run.runner->start(0);
    // A command goes out with "\r\n" appended, unlike a `send`.
    EXPECT_EQ(run.link.sent, QStringList{QStringLiteral("AT\r\n")});
    // With no reply yet, the 2 s default timeout is the next due time.
    EXPECT_EQ(run.runner->nextDueMs(), 2000);
    run.runner->received("\r\nOK\r\n", 5);
    // OK arrives at 5, so the 100 ms wait falls due at 105. At 104 only AT's result exists.
    EXPECT_EQ(run.runner->nextDueMs(), 105);  // the wait
    run.runner->advance(104);
    EXPECT_EQ(run.results.size(), 1);
    run.runner->advance(105);
    // Both sends went at once; the expect waits.
    EXPECT_EQ(run.link.sent, (QStringList{QStringLiteral("AT\r\n"), QStringLiteral("x"), QStringLiteral("x")}));
    // At 105 the wait ends and the two non-awaiting sends go at once. The 500 ms expect then falls
    // due at 605.
    EXPECT_EQ(run.runner->nextDueMs(), 605);
    run.runner->advance(605);
    // The five results are AT, wait, send, send and expect. The repeat and end markers add none,
    // matching a run length of 5.
    ASSERT_EQ(run.results.size(), 5);
    EXPECT_EQ(run.results[4].status, StepResult::Status::TimedOut);
    EXPECT_EQ(run.results[4].line, 6);
    EXPECT_EQ(run.runner->outcome(), ScriptRunner::Outcome::Failed);
    EXPECT_EQ(run.runner->runLength(), 5);

    FakeRun stopped("AT\nAT\n");
    stopped.runner->start(0);
    // Stopping at 50 finishes the pending step as Stopped. A later OK moves nothing on, so the
    // second AT is never sent.
    stopped.runner->stop(50);
    ASSERT_EQ(stopped.results.size(), 1);
    EXPECT_EQ(stopped.results[0].status, StepResult::Status::Stopped);
    EXPECT_EQ(stopped.runner->outcome(), ScriptRunner::Outcome::Stopped);
    stopped.runner->received("OK\r\n", 60);
    EXPECT_EQ(stopped.link.sent.size(), 1);  // nothing after a stop
}

TEST(ScriptRunner, APortFailingMidScriptFailsThatStepWithTheReason)
{
    // Failing while a reply is awaited.
    FakeRun a("AT\nAT+GMR\nAT\n");
    // Step 1 passes on its OK. The link then fails while AT+GMR awaits its reply, which fails that
    // step with the link's reason and fails the run.
    a.runner->start(0);
    a.runner->received("OK\r\n", 1);
    a.runner->linkFailed(QStringLiteral("串口已关闭"), 2);
    ASSERT_EQ(a.results.size(), 2);
    EXPECT_EQ(a.results[1].status, StepResult::Status::Failed);
    EXPECT_EQ(a.results[1].detail, QStringLiteral("串口已关闭"));
    EXPECT_EQ(a.runner->outcome(), ScriptRunner::Outcome::Failed);

    // A write that fails: the port closes inside the send.
    FakeRun b("AT\n");
    // The link's `why` becomes the step's detail when the write itself fails.
    b.link.refuse = true;
    b.runner->start(0);
    ASSERT_EQ(b.results.size(), 1);
    EXPECT_EQ(b.results[0].detail, QStringLiteral("写入串口失败"));

    // The close is reported from inside the send (as the console does): its reason wins.
    FakeRun c("AT\n");
    ScriptRunner* r = c.runner.get();
    c.link.onSend = [r](const QString&) { r->linkFailed(QStringLiteral("设备断开"), 0); };
    c.runner->start(0);
    ASSERT_EQ(c.results.size(), 1);
    EXPECT_EQ(c.results[0].detail, QStringLiteral("设备断开"));
}

TEST(ScriptRunner, ChineseRepliesSplitMidCharacterAreMatched)
{
    // The reply is encoded with encodeText and fed one byte at a time, so every multi-byte
    // character arrives split. The expected text must still be found inside the longer line.
    FakeRun run("expect \"连接成功\"\n");
    run.runner->start(0);
    const QByteArray gbk = encodeText(QStringLiteral("已连接成功\r\n"));
    for (char b : gbk)
        run.runner->received(QByteArray(1, b), 1);
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_TRUE(run.results[0].passed());
}

namespace {

// The runner against the simulated module's state machine, on one fake clock.
struct SimRun : IScriptLink {
    SimModule module{3};
    qint64 now = 0;
    std::unique_ptr<ScriptRunner> runner;
    QList<StepResult> results;
    QByteArray wire;

    explicit SimRun(const QByteArray& text, const ScriptValues& values = {})
    {
        runner = std::make_unique<ScriptRunner>(parseOk(text, values), *this);
        runner->onStepFinished = [this](const StepResult& r) { results << r; };
    }
    // Each sent text is logged on `wire` and fed to the simulated module at the current fake time.
    bool send(const QString& text, QString*) override
    {
        wire += encodeText(text);
        module.feed(encodeText(text), now);
        return true;
    }
    // The loop jumps the clock to the earlier of the two due times, where a negative value means
    // nothing is due. It stops when neither side has anything due or after 100000 turns. The clock
    // never moves backwards, and module output is delivered before the runner is advanced at that
    // time.
    ScriptRunner::Outcome run()
    {
        runner->start(now);
        for (int guard = 0; guard < 100000 && runner->running(); ++guard) {
            const qint64 a = runner->nextDueMs(), b = module.nextDueMs();
            qint64 next = a < 0 ? b : b < 0 ? a : qMin(a, b);
            if (next < 0)
                break;
            now = qMax(now, next);
            const QByteArray out = module.takeOutput(now);
            if (!out.isEmpty())
                runner->received(out, now);
            runner->advance(now);
        }
        return runner->outcome();
    }
};

}  // namespace

TEST(ScriptRunner, DrivesTheSimulatedModule)
{
    SimRun ok(QByteArray("AT+RST expect \"ready\" timeout 5s\n"
                         "AT+CWMODE=1\n"
                         "AT+CWJAP=\"${SSID}\",\"${PASS}\" expect \"WIFI GOT IP\" timeout 20s\n"
                         "expect \"OK\"  # the join's own answer: the module is busy until then\n"
                         "AT+CIPSTART=\"TCP\",\"example.com\",80 expect \"CONNECT\"\n"
                         "AT+CIPSEND=5 expect \">\"\n"
                         "send \"hello\" expect \"SEND OK\"\n"
                         "repeat 3\nAT\nend\n"),
              {{QStringLiteral("SSID"), QString::fromLatin1(SimModule::kHomeSsid)},
               {QStringLiteral("PASS"), QString::fromLatin1(SimModule::kHomePassword)}});
    // The ten results are the seven single lines plus three ATs from the repeat, and all of them
    // must pass.
    EXPECT_EQ(ok.run(), ScriptRunner::Outcome::Passed);
    EXPECT_EQ(ok.results.size(), 10);
    for (const StepResult& r : ok.results)
        EXPECT_TRUE(r.passed()) << r.title.toStdString() << ": " << r.detail.toStdString() << " / "
                                << r.reply.toStdString();

    SimRun wrong("AT+CWMODE=1\nAT+CWJAP=\"WN7330\",\"wrong\" timeout 20s\nAT\n");
    EXPECT_EQ(wrong.run(), ScriptRunner::Outcome::Failed);
    ASSERT_EQ(wrong.results.size(), 2);
    EXPECT_EQ(wrong.results[1].line, 2);
    EXPECT_TRUE(wrong.results[1].detail.contains(QStringLiteral("FAIL")));
    EXPECT_TRUE(wrong.results[1].reply.contains(QStringLiteral("+CWJAP:")));
    EXPECT_FALSE(wrong.wire.endsWith("\nAT\r\n"));  // nothing after the failed step
}

namespace {

struct TextLog : ILog {
    QString text;
    void append(const QString& t) override { text += t; }
    void clear() override { text.clear(); }
};
struct QuietOwner : IPortOwner {
    // Failures reported to this owner are ignored.
    void fail() override {}
};

}  // namespace

// The execution runs the steps on the clock it is given, to the millisecond: a wait and a
// timeout fall due at their time, counted from the step that set them, and no test waits.
TEST(ScriptExecution, WaitsAndTimeoutsFallDueOnItsClock)
{
    // This test drives Console and ScriptExecution over a fake port, on a fake clock that the test
    // moves.
    wn::test::FakeSerialPort port;
    ASSERT_TRUE(port.open(QStringLiteral("ttyFake"), LineSettings{}));
    QuietOwner owner;
    wn::test::RecordingDialogs dialogs;
    TextLog sendLog, receiveLog;
    Console console(port, owner, dialogs, sendLog, receiveLog);
    wn::test::FakeClock clock;
    ScriptExecution run(parseOk("AT\nwait 200ms\nAT+GMR timeout 1s\n"), console, nullptr, clock);
    QList<StepResult> results;
    QObject::connect(&run, &ScriptExecution::stepFinished, [&](const StepResult& r) { results << r; });
    run.start();
    EXPECT_EQ(port.written, QByteArray("AT\r\n"));
    // OK arrives at 5, which passes AT. The 200 ms wait is counted from then, so it falls due at
    // 205.
    clock.advance(5);
    port.receive("\r\nOK\r\n");
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].passed());
    // At 204 nothing new has been written. At 205 AT+GMR goes out, and its 1 s timeout falls due
    // at 1205.
    clock.advance(199);
    EXPECT_EQ(port.written, QByteArray("AT\r\n"));
    clock.advance(1);
    EXPECT_EQ(port.written, QByteArray("AT\r\nAT+GMR\r\n"));
    const qsizetype finished = results.size();
    // At 1204 the step still waits. At 1205 it times out after exactly 1000 ms, ending the run
    // with a total of 1205 ms.
    clock.advance(999);
    EXPECT_EQ(results.size(), finished);
    EXPECT_TRUE(run.running());
    clock.advance(1);
    ASSERT_EQ(results.size(), finished + 1);
    EXPECT_EQ(results.last().status, StepResult::Status::TimedOut);
    EXPECT_EQ(results.last().elapsedMs, 1000);
    EXPECT_FALSE(run.running());
    EXPECT_EQ(run.elapsedMs(), 1205);
}
