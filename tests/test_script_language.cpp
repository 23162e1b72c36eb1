// The statements a bring-up needs: what the parser refuses (line, column in characters, the
// file), and what each statement does when run against a fake link, fake lines and a fake
// clock. The examples under docs/examples run against the simulated module in test_script_cli.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "pty_pair.h"
#include "script_helpers.h"
#include "views/script_tools.h"
#include "views/script_window.h"
#include "window_fixture.h"

#include "platform/code_page.h"
#include "script/runner.h"
#include "script/script.h"

using namespace wn;
using wn::test::expectRefusals;
using wn::test::kHavePtys;
using wn::test::parseOk;

namespace {

// Writes bytes to name in dir, possibly under a subfolder that already exists, flags a failed
// open, and returns the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

}  // namespace

// Each entry gives a name, the script, and the line, column and text the error must carry. For
// example, in the first script the -> starts at character 15: AT is 1–2, expect is 4–9, "x" is
// 11–13.
TEST(ScriptLanguage, RefusesMisusedStatementsNamingLineAndColumnInCharacters)
{
    expectRefusals({
        {"capture after a text", "AT expect \"x\" -> IP\n", 1, 15, "->"},
        {"capture without a group", "AT expect /x/ -> IP\n", 1, 15, "分组"},
        {"capture without a name", "AT expect /(x)/ -> 1A\n", 1, 20, "变量名"},
        {"retry 0", "AT retry 0\n", 1, 10, "retry"},
        {"retry too many", "AT retry 101\n", 1, 10, "retry"},
        {"retry on an expect", "expect \"x\" retry 2\n", 1, 12, "多余的内容"},
        {"retry wait without a unit", "AT retry 2 wait 5\n", 1, 17, "500ms"},
        {"not with text", "AT not \"ERROR\"\n", 1, 8, "not 后应是"},
        {"not on a send that awaits nothing", "send \"x\" not /E/\n", 1, 1, "expect"},
        {"dtr without a level", "dtr up\n", 1, 5, "on 或 off"},
        {"rts with more", "rts on now\n", 1, 8, "多余的内容"},
        {"reset with more", "reset hard\n", 1, 7, "多余的内容"},
        {"baud zero", "baud 0\n", 1, 6, "波特率"},
        {"baud words", "baud fast\n", 1, 6, "波特率"},
        {"case without a name", "case \"\"\nAT\n", 1, 6, "用例名"},
        {"case without quotes", "case join\nAT\n", 1, 6, "双引号"},
        {"repeat of a word", "set N=abc\nrepeat ${N}\nAT\nend\n", 2, 8, "次数"},
        {"repeat of a captured value", "AT expect /(\\d+)/ -> N\nrepeat ${N}\nAT\nend\n", 2, 8, "运行前"},
        {"repeat negative", "repeat -1\nAT\nend\n", 1, 8, "0 到"},
        {"a high byte outside send", "expect \"\\xFF\"\n", 1, 9, "只有 send"},
        {"log without quotes", "log hello\n", 1, 5, "双引号"},
        {"quiet of nothing", "quiet 0ms\n", 1, 7, "大于 0"},
        {"include without a file to be relative to", "include \"x.at\"\n", 1, 1, "保存"},
        {"a noncharacter", "AT+X=\xEF\xB7\x90\n", 1, 6, "非字符"},
        // Columns count characters: Chinese, Korean and a character beyond the BMP are one each.
        {"after Chinese", "send \"中文\" bogus\n", 1, 11, "多余的内容"},
        {"after an emoji", "expect \"😀\" bogus\n", 1, 12, "多余的内容"},
        {"Korean inside a command", "AT+CWJAP=\"中文한국\",\"p\"\n", 1, 13, "GBK"},
    });
}

// An include is resolved against the including file's folder, so more.at is found in parts. Its
// steps keep their own file and line, take the includer's values and case, and a timeout set
// inside applies to the includer's later steps.
TEST(ScriptLanguage, IncludesAreRelativeBoundedAndNeverCircular)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("parts"));
    writeFile(dir, QStringLiteral("parts/join.at"), "case \"加入\"\nAT+CWJAP=\"${SSID}\",\"p\"\ninclude \"more.at\"\n");
    writeFile(dir, QStringLiteral("parts/more.at"), "timeout 5s\nAT+CIFSR\n");
    const QString main =
        writeFile(dir, QStringLiteral("main.at"), "set SSID=lab\nAT\ninclude \"parts/join.at\"\nAT+GMR\n");
    Script s;
    ScriptError e;
    ASSERT_TRUE(loadScript(main, {}, &s, &e)) << e.toString().toStdString();
    // Four steps remain, AT, AT+CWJAP, AT+CIFSR and AT+GMR, because set, case, timeout and include
    // lines make none.
    ASSERT_EQ(s.steps.size(), 4);
    EXPECT_EQ(s.steps[1].text, QStringLiteral("AT+CWJAP=\"lab\",\"p\""));  // the includer's values
    EXPECT_EQ(s.steps[1].file, QStringLiteral("parts/join.at"));
    EXPECT_EQ(s.steps[1].caseName, QStringLiteral("加入"));
    EXPECT_EQ(s.steps[2].file, QStringLiteral("parts/more.at"));
    EXPECT_EQ(s.steps[2].line, 2);
    EXPECT_EQ(s.steps[3].timeoutMs, 5000);  // as if its lines were written here
    EXPECT_EQ(s.steps[3].caseName, QStringLiteral("加入"));
    EXPECT_TRUE(s.steps[0].caseName.isEmpty() && s.steps[0].file.isEmpty());

    struct Case {
        const char* name;
        QByteArray main;
        const char* says;
        const char* file;  // the file the error is in
    };
    writeFile(dir, QStringLiteral("a.at"), "AT\ninclude \"b.at\"\n");
    writeFile(dir, QStringLiteral("b.at"), "AT\ninclude \"a.at\"\n");
    writeFile(dir, QStringLiteral("self.at"), "include \"self.at\"\n");
    writeFile(dir, QStringLiteral("broken.at"), "AT\nrepeat 2\nAT\n");
    // A chain d0 → d1 → … → d12 nests further than allowed; only d12 holds a command.
    for (int i = 0; i < 12; ++i)
        writeFile(dir, QStringLiteral("d%1.at").arg(i), QStringLiteral("include \"d%1.at\"\n").arg(i + 1).toUtf8());
    writeFile(dir, QStringLiteral("d12.at"), "AT\n");
    const QList<Case> cases = {
        {"a cycle of two", "include \"a.at\"\n", "b.at 包含 a.at", "b.at"},
        {"a file including itself", "include \"self.at\"\n", "self.at 包含 self.at", "self.at"},
        {"a missing file", "include \"none.at\"\n", "找不到脚本文件", ""},
        {"a folder", "include \"parts\"\n", "是文件夹", ""},
        {"an error inside", "include \"broken.at\"\n", "缺少对应的 end", "broken.at"},
        {"too deep", "include \"d0.at\"\n", "嵌套太深", "d7.at"},  // its include would be the ninth level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script t;
        ScriptError err;
        EXPECT_FALSE(loadScript(writeFile(dir, QStringLiteral("top.at"), c.main), {}, &t, &err));
        EXPECT_TRUE(err.message.contains(QString::fromUtf8(c.says))) << err.toString().toStdString();
        // An empty file means the error belongs to the top script, as an empty step file does.
        EXPECT_EQ(err.file, QString::fromUtf8(c.file)) << err.toString().toStdString();
        // A refused load leaves no steps behind.
        EXPECT_TRUE(t.steps.isEmpty());
    }
    // A diamond that would multiply past every limit is refused, not expanded.
    QByteArray fan;
    // fan.at names itself sixty times and carries 100000 bytes of comment; loading must stop with
    // a message rather than expand it.
    for (int i = 0; i < 60; ++i)
        fan += "include \"fan.at\"\n";
    writeFile(dir, QStringLiteral("fan.at"), fan + QByteArray(100000, '#') + "\n");
    Script t;
    ScriptError err;
    EXPECT_FALSE(loadScript(writeFile(dir, QStringLiteral("top.at"), "include \"fan.at\"\n"), {}, &t, &err));
    EXPECT_FALSE(err.message.isEmpty());
}

namespace {

// Records each control call as "action:value", using the action's integer. When refuse is set,
// every call fails with a fixed reason. Reset and Download start a pulse that keeps busy() true
// until LanguageRun::run clears it at pulseEnds.
struct FakeLines : IScriptLines {
    bool control(LineAction action, int value, QString* why) override
    {
        calls << QStringLiteral("%1:%2").arg(int(action)).arg(value);
        if (refuse) {
            *why = QStringLiteral("线路忙");
            return false;
        }
        if (action == LineAction::Reset || action == LineAction::Download)
            pulsing = true;
        return true;
    }
    bool busy() const override { return pulsing; }
    QStringList calls;
    bool pulsing = false;
    bool refuse = false;
};

// The module played by a table: each sent text answered at once by the next answer given for it.
struct LanguageRun : IScriptLink {
    FakeLines fakeLines;
    bool withLines = true;
    QStringList sent;
    QList<QByteArray> bytesSent;
    // Maps each sent text to its reply; with no answer set, every send is answered OK.
    std::function<QByteArray(const QString&)> answer;
    std::unique_ptr<ScriptRunner> runner;
    QList<StepResult> results;
    qint64 now = 0;

    // Builds the runner over this object as its link and collects each finished step into results.
    explicit LanguageRun(const QByteArray& text, const ScriptValues& values = {})
    {
        runner = std::make_unique<ScriptRunner>(parseOk(text, values), *this);
        runner->onStepFinished = [this](const StepResult& r) { results << r; };
    }
    bool send(const QString& text, QString*) override
    {
        sent << text;
        // The reply is only queued here; run() hands it to the runner 5 ms later, so the runner is
        // never called back from inside send.
        pending += answer ? answer(text) : QByteArray("OK\r\n");
        return true;
    }
    // Raw byte sends are always answered SEND OK.
    bool sendBytes(const QByteArray& bytes, QString*) override
    {
        bytesSent << bytes;
        pending += "SEND OK\r\n";
        return true;
    }
    // With withLines false the link has no line control, which line statements must report as a
    // failure.
    IScriptLines* lines() override { return withLines ? &fakeLines : nullptr; }
    // Runs to the end: answers come 5 ms after each send; time moves to each due moment.
    ScriptRunner::Outcome run(int maxMs = 100000)
    {
        runner->start(now);
        // maxMs caps simulated time, 100 s by default, so a script that never ends still returns.
        while (runner->running() && now < maxMs) {
            // Queued replies are delivered before any timer, each at now + 5.
            if (!pending.isEmpty()) {
                now += 5;
                const QByteArray p = pending;
                pending.clear();
                runner->received(p, now);
                continue;
            }
            const qint64 due = runner->nextDueMs();
            // A negative due time means the runner waits for nothing, so the loop ends.
            if (due < 0)
                break;
            // Time moves at least 1 ms, so a due time equal to now cannot loop forever.
            now = qMax(now + 1, due);
            // The pulse ends at simulated 150 ms unless a test moves pulseEnds.
            if (fakeLines.pulsing && now >= pulseEnds)
                fakeLines.pulsing = false;
            runner->advance(now);
        }
        return runner->outcome();
    }
    QByteArray pending;
    qint64 pulseEnds = 150;
};

}  // namespace

// A capture from one reply fills a later command, an expect and a log. A capture that matched
// nothing fails at its first use, and so does one that never ran.
TEST(ScriptLanguage, CapturesFillLaterLinesAndAMissedCaptureSaysSo)
{
    LanguageRun ok("AT+CIFSR expect /STAIP,\"([0-9.]+)\"/ -> IP\nAT+CIPSTART=\"TCP\",\"${IP}\",80\n"
                   "expect \"${IP}\"\nlog \"地址 ${IP}\"\n");
    ok.answer = [](const QString& t) -> QByteArray {
        if (t.startsWith(QLatin1String("AT+CIFSR")))
            return "+CIFSR:STAIP,\"10.0.0.7\"\r\n\r\nOK\r\n";
        return "OK\r\necho 10.0.0.7\r\n";
    };
    EXPECT_EQ(ok.run(), ScriptRunner::Outcome::Passed);
    ASSERT_EQ(ok.sent.size(), 2);
    EXPECT_EQ(ok.sent[1], QStringLiteral("AT+CIPSTART=\"TCP\",\"10.0.0.7\",80\r\n"));
    ASSERT_EQ(ok.results.size(), 4);
    EXPECT_EQ(ok.results[3].log, QStringLiteral("地址 10.0.0.7"));
    // The title keeps ${IP} as written, while the log shows the value.
    EXPECT_EQ(ok.results[3].title, QStringLiteral("log \"地址 ${IP}\""));  // as written

    // An optional group that took no part leaves the value unset; its use fails naming the line.
    LanguageRun missed("AT+CIFSR expect /STAIP,(\"[0-9.]+\")?/ -> IP\nAT+PING=${IP}\n");
    missed.answer = [](const QString&) -> QByteArray { return "+CIFSR:STAIP,\r\nOK\r\n"; };
    EXPECT_EQ(missed.run(), ScriptRunner::Outcome::Failed);
    ASSERT_EQ(missed.results.size(), 2);
    EXPECT_TRUE(missed.results[1].detail.contains(QStringLiteral("${IP} 没有值：第 1 行的捕获没有匹配")))
        << missed.results[1].detail.toStdString();
    EXPECT_EQ(missed.sent.size(), 1);  // nothing sent with a hole in it

    // A capture inside `repeat 0` never ran.
    LanguageRun never("repeat 0\nAT expect /(\\d)/ -> D\nend\nlog \"${D}\"\n");
    EXPECT_EQ(never.run(), ScriptRunner::Outcome::Failed);
    ASSERT_EQ(never.results.size(), 1);
    EXPECT_TRUE(never.results[0].detail.contains(QStringLiteral("没有运行")));
}

// Each case fixes the replies, the outcome, the number of sends, the attempts recorded and a lower
// bound on elapsed time. For example, retry 2 allows three sends, and wait 1s makes one retry take
// at least 1000 ms.
TEST(ScriptLanguage, RetryNotAndTheAnswersThatDecideThem)
{
    struct Case {
        const char* name;
        QByteArray script;
        QList<QByteArray> answers;  // to the sends in order; the last repeats
        ScriptRunner::Outcome outcome;
        int sends;
        int attempts;
        qint64 atLeastMs;  // the retry pauses
    };
    using O = ScriptRunner::Outcome;
    const QList<Case> cases = {
        {"busy, then joined",
         "AT+CWJAP=\"a\",\"b\" retry 3 wait 1s\n",
         {"busy p...\r\n", "OK\r\n"},
         O::Passed,
         2,
         2,
         1000},
        {"FAIL every time", "AT+CWJAP=\"a\",\"b\" retry 2\n", {"+CWJAP:1\r\nFAIL\r\n"}, O::Failed, 3, 3, 0},
        {"a timeout is tried again", "AT timeout 100ms retry 1\n", {"", "OK\r\n"}, O::Passed, 2, 2, 100},
        {"no retry: one try", "AT+X\n", {"ERROR\r\n", "OK\r\n"}, O::Failed, 1, 1, 0},
        {"not: a disconnect in the answer",
         "AT+CWJAP=\"a\",\"b\" not /WIFI DISCONNECT/\n",
         {"WIFI DISCONNECT\r\nOK\r\n"},
         O::Failed,
         1,
         1,
         0},
        {"not: absent", "AT+CWJAP=\"a\",\"b\" not /FAIL/\n", {"WIFI GOT IP\r\nOK\r\n"}, O::Passed, 1, 1, 0},
        {"not with retry", "AT not /ERR/ retry 1\n", {"ERR 5\r\nOK\r\n", "OK\r\n"}, O::Passed, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageRun run(c.script);
        int n = 0;
        // n counts the replies handed out; the index stops at the last answer, so it repeats.
        run.answer = [&](const QString&) { return c.answers[qMin<int>(n++, int(c.answers.size()) - 1)]; };
        EXPECT_EQ(run.run(), c.outcome);
        EXPECT_EQ(run.sent.size(), c.sends);
        ASSERT_EQ(run.results.size(), 1);  // one result for the step, however many tries
        EXPECT_EQ(run.results[0].attempts, c.attempts);
        EXPECT_GE(run.results[0].elapsedMs, c.atLeastMs);
    }
}

// Each line statement becomes one control call: dtr on is 0:1, rts off is 1:0, reset is 2:0,
// download is 3:0 and baud is 4 with its rate.
TEST(ScriptLanguage, LineStatementsGoThroughTheLinesAndWaitForPulses)
{
    LanguageRun run("dtr on\nrts off\nreset\ndownload timeout 1s\nbaud 74880\nAT\n");
    EXPECT_EQ(run.run(), ScriptRunner::Outcome::Passed);
    EXPECT_EQ(run.fakeLines.calls,
              (QStringList{QStringLiteral("0:1"), QStringLiteral("1:0"), QStringLiteral("2:0"), QStringLiteral("3:0"),
                           QStringLiteral("4:74880")}));
    ASSERT_EQ(run.results.size(), 6);
    // The runner polls busy() every kPulsePollMs, so the reset step ends no sooner than the 150 ms
    // pulse and at most one poll later.
    EXPECT_GE(run.results[2].elapsedMs, 150);  // the reset waited for its pulse to end
    EXPECT_LE(run.results[2].elapsedMs, 150 + ScriptRunner::kPulsePollMs);

    // A pulse that never ends makes the reset step time out at exactly its 500 ms.
    LanguageRun endless("reset timeout 500ms\nAT\n");
    endless.pulseEnds = 1000000;
    EXPECT_EQ(endless.run(), ScriptRunner::Outcome::Failed);
    EXPECT_EQ(endless.results[0].status, StepResult::Status::TimedOut);
    EXPECT_EQ(endless.results[0].elapsedMs, 500);

    LanguageRun refused("dtr off\n");
    refused.fakeLines.refuse = true;
    EXPECT_EQ(refused.run(), ScriptRunner::Outcome::Failed);
    EXPECT_EQ(refused.results[0].detail, QStringLiteral("线路忙"));

    // With no line control, even baud fails, with a message about being unable to control.
    LanguageRun none("baud 9600\n");
    none.withLines = false;
    EXPECT_EQ(none.run(), ScriptRunner::Outcome::Failed);
    EXPECT_TRUE(none.results[0].detail.contains(QStringLiteral("不能控制")));
}

// Checks how repeat expands, which case each step belongs to, how bytes are sent, and how flush
// and quiet behave with time driven by hand.
TEST(ScriptLanguage, RepeatsCasesBytesFlushAndQuiet)
{
    // repeat ${N} and repeat 0; the case each step belongs to.
    LanguageRun rep("set N=3\nrepeat ${N}\nAT\nend\ncase \"跳过\"\nrepeat 0\nAT+RST\nend\ncase \"末尾\"\nAT+GMR\n");
    EXPECT_EQ(rep.run(), ScriptRunner::Outcome::Passed);
    EXPECT_EQ(rep.sent,
              (QStringList{QStringLiteral("AT\r\n"), QStringLiteral("AT\r\n"), QStringLiteral("AT\r\n"),
                           QStringLiteral("AT+GMR\r\n")}));
    // 3 AT from repeat ${N}, nothing from repeat 0, and AT+GMR: four steps in the run.
    EXPECT_EQ(rep.runner->runLength(), 4);
    ASSERT_EQ(rep.results.size(), 4);
    // Steps before any case have an empty case name; the 跳过 case contributes no result.
    EXPECT_TRUE(rep.results[0].caseName.isEmpty());
    EXPECT_EQ(rep.results[3].caseName, QStringLiteral("末尾"));

    // Any byte: below 80 as text, with one above it the whole send as bytes.
    LanguageRun bytes("send \"\\x00A\\x7F\"\nsend \"中\\x80\\xFF\" expect \"SEND OK\"\n");
    EXPECT_EQ(bytes.run(), ScriptRunner::Outcome::Passed);
    ASSERT_EQ(bytes.sent.size(), 1);
    EXPECT_EQ(bytes.sent[0], QString(QChar(0)) + QStringLiteral("A\x7f"));
    ASSERT_EQ(bytes.bytesSent.size(), 1);
    EXPECT_EQ(bytes.bytesSent[0], encodeText(QStringLiteral("中")) + QByteArray("\x80\xFF", 2));

    // flush drops what came before it; quiet waits for the silence, and gives up on a flood.
    {
        // ready arrives at 10 ms, during the wait; flush at 50 ms drops it, so by 200 ms the
        // expect has seen nothing and times out.
        LanguageRun flush("wait 50ms\nflush\nexpect \"ready\" timeout 100ms\n");
        flush.runner->start(0);
        flush.runner->received("ready\r\n", 10);
        flush.runner->advance(50);
        flush.runner->advance(200);
        ASSERT_EQ(flush.results.size(), 3);
        EXPECT_EQ(flush.results[2].status, StepResult::Status::TimedOut);
    }
    {
        // The last output comes at 250 ms, so 200 ms of silence is complete at 450 and not at 449.
        LanguageRun quiet("quiet 200ms timeout 1s\n");
        quiet.runner->start(0);
        quiet.runner->received("boot\r\n", 100);
        quiet.runner->received("more\r\n", 250);
        quiet.runner->advance(449);
        EXPECT_TRUE(quiet.results.isEmpty());
        quiet.runner->advance(450);
        ASSERT_EQ(quiet.results.size(), 1);
        EXPECT_TRUE(quiet.results[0].passed());
    }
    {
        LanguageRun flood("quiet 200ms timeout 1s\n");
        flood.runner->start(0);
        // A byte every 50 ms never leaves 200 ms of silence; the loop stops as soon as the step
        // reports, and the step must time out.
        for (qint64 t = 0; t <= 1200 && flood.results.isEmpty(); t += 50) {
            flood.runner->received("x", t);
            flood.runner->advance(t);
        }
        ASSERT_EQ(flood.results.size(), 1);
        EXPECT_EQ(flood.results[0].status, StepResult::Status::TimedOut);
        EXPECT_EQ(flood.results[0].elapsedMs, 1200);
    }
}

// The headless run's line format and start levels: bad values are usage errors (exit 2, nothing
// sent); good ones open the port and the line statements run through them.
TEST(ScriptLanguage, HeadlessLineOptions)
{
    QTemporaryDir dir;
    // The simulated module keeps its own UART rate: the run goes back to it before it speaks.
    const QString script = writeFile(dir, QStringLiteral("l.at"),
                                     "dtr off\nbaud 9600\nbaud 115200\nreset\nexpect \"ready\" timeout 5s\nAT\n");
    // Runs the console with --simulate plus extra and returns its exit code, with stderr in err.
    auto run = [&](const QStringList& extra, QString* err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(WN_CONSOLE_BINARY),
                QStringList{QStringLiteral("--script"), script, QStringLiteral("--simulate")} + extra);
        p.waitForFinished(30000);
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    struct Case {
        QStringList args;
        int exit;
        const char* says;
    };
    // Each bad value is a usage error naming its option. A fixed --rts level with --flow rtscts is
    // refused the same way.
    const QList<Case> cases = {
        {{QStringLiteral("--databits"), QStringLiteral("9")}, 2, "数据位"},
        {{QStringLiteral("--parity"), QStringLiteral("maybe")}, 2, "校验"},
        {{QStringLiteral("--stopbits"), QStringLiteral("3")}, 2, "停止位"},
        {{QStringLiteral("--flow"), QStringLiteral("magic")}, 2, "流控"},
        {{QStringLiteral("--dtr"), QStringLiteral("high")}, 2, "--dtr"},
        {{QStringLiteral("--rts"), QStringLiteral("on"), QStringLiteral("--flow"), QStringLiteral("rtscts")},
         2,
         "--rts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QString err;
        EXPECT_EQ(run(c.args, &err), c.exit);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
    }
    // The good combination opens the simulated module, which needs ptys.
    if (!kHavePtys)
        return;
    QString err;
    // (A pseudo-terminal takes neither 7 data bits nor parity; those are the device's to refuse.)
    EXPECT_EQ(run({QStringLiteral("--databits"), QStringLiteral("8"), QStringLiteral("--flow"),
                   QStringLiteral("xonxoff"), QStringLiteral("--stopbits"), QStringLiteral("2"),
                   QStringLiteral("--dtr"), QStringLiteral("on"), QStringLiteral("--rts"), QStringLiteral("off")},
                  &err),
              0)
        << err.toStdString();
}

// In the window, the line statements drive the same lines as the menu: a run started from the
// script window finds the window's line control.
TEST(ScriptLanguage, LineStatementsInTheWindow)
{
    // The fixture's fake port records writes and line changes; settings go to a temporary file.
    wn::test::WindowFixture f;
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
    f.settings = &settings;
    f.make();
    f.openPort();
    auto* tools = f.window->findChild<ScriptTools*>(QStringLiteral("ScriptTools"));
    ASSERT_NE(tools, nullptr);
    ScriptWindow* sw = tools->scriptWindow();
    sw->findChild<QPlainTextEdit*>(QStringLiteral("scriptEditor"))
        ->setPlainText(QStringLiteral("dtr on\nrts off\ndtr off\nAT\n"));
    // Cleared after opening the port, so only the script's line changes are counted.
    f.port.controlLog.clear();
    ASSERT_TRUE(sw->run());
    // Line statements write no data; only the AT command reaches the port.
    EXPECT_EQ(f.port.written, QByteArray("AT\r\n"));
    EXPECT_TRUE(f.port.dtr == false && f.port.rts == false);
    // Each statement is one change of both lines, in the order written.
    ASSERT_EQ(f.port.controlLog.size(), 3);
    EXPECT_TRUE(f.port.controlLog[0].dtr);
    EXPECT_TRUE(f.port.controlLog[1].dtr && !f.port.controlLog[1].rts);
    EXPECT_TRUE(!f.port.controlLog[2].dtr && !f.port.controlLog[2].rts);
    // The reply arrives through the fake port, and the run finishes asynchronously, so the test
    // waits for it.
    f.port.receive("\r\nOK\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sw->running(); }));
    EXPECT_TRUE(sw->report().contains(QStringLiteral("✓ 第 1 行 dtr on"))) << sw->report().toStdString();
}
