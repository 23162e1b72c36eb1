// What a script run writes down: secrets given from outside masked everywhere, the transcript,
// JUnit a CI system can read (failed, interrupted and not-reached cases), and where a report
// may be written.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QXmlStreamReader>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "script/script_report.h"
#include "script/secret_mask.h"
#include "script/transcript.h"
#include "script_helpers.h"
#include "session/report_file.h"

using namespace wn;
using wn::test::parseOk;

namespace {

StepResult result(const Script& s, int index, StepResult::Status status, const QString& detail = {},
                  const QString& reply = {}, qint64 ms = 5)
{
    StepResult r;
    r.status = status;
    r.index = index;
    r.line = s.steps[index].line;
    r.title = s.steps[index].title;
    r.detail = detail;
    r.reply = reply;
    r.elapsedMs = ms;
    return r;
}

// The JUnit file as a CI system reads it: each case with its verdict and message.
struct Case {
    QString name, verdict, message, body, out;
};
struct Suite {
    bool ok = false;
    int tests = -1, failures = -1, errors = -1, skipped = -1;
    QList<Case> cases;
    QString out;  // the suite's own <system-out>
};

Suite readSuite(const QByteArray& xml)
{
    Suite s;
    QXmlStreamReader x(xml);
    bool inCase = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("testcase"))
            inCase = false;
        if (t != QXmlStreamReader::StartElement)
            continue;
        const auto a = x.attributes();
        const QString n = x.name().toString();
        if (n == QLatin1String("testsuite")) {
            s.tests = a.value(QLatin1String("tests")).toInt();
            s.failures = a.value(QLatin1String("failures")).toInt();
            s.errors = a.value(QLatin1String("errors")).toInt();
            s.skipped = a.value(QLatin1String("skipped")).toInt();
        } else if (n == QLatin1String("testcase")) {
            s.cases.append({a.value(QLatin1String("name")).toString(), QStringLiteral("passed"), {}, {}, {}});
            inCase = true;
        } else if (n == QLatin1String("failure") || n == QLatin1String("error") || n == QLatin1String("skipped")) {
            s.cases.last().verdict = n;
            s.cases.last().message = a.value(QLatin1String("message")).toString();
            s.cases.last().body = x.readElementText();
        } else if (n == QLatin1String("system-out")) {
            (inCase ? s.cases.last().out : s.out) = x.readElementText();
        }
    }
    s.ok = !x.hasError();
    return s;
}

}  // namespace

// The mask hides each given value whole, and also a cut-off start or end of a value at the text's
// edges; in these cases three-character pieces such as "r99" and "Top" stay, as does the
// one-character MODE value.
TEST(SecretMask, MasksGivenValuesWholeAndCutButNotShortOnes)
{
    SecretMask m(ScriptValues{{QStringLiteral("PASS"), QStringLiteral("TopSecret99")},
                              {QStringLiteral("MODE"), QStringLiteral("1")},
                              {QStringLiteral("SSID"), QStringLiteral("lab-net")},
                              {QStringLiteral("INNER"), QStringLiteral("Secret")}});
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"AT+CWJAP=\"lab-net\",\"TopSecret99\"", "AT+CWJAP=\"***\",\"***\""},
        // A value inside a longer one goes with it; a short one stays (line numbers keep their 1s).
        {"第 1 行 AT+CWMODE=1 TopSecret99TopSecret99", "第 1 行 AT+CWMODE=1 ******"},
        {"Secret alone", "*** alone"},
        // A reply kept only in its last part, a run stopped mid-echo.
        {"cret99\",\r\nFAIL", "***\",\r\nFAIL"},
        {"AT+CWJAP=\"x\",\"TopSec", "AT+CWJAP=\"x\",\"***"},
        // Pieces shorter than the limit are not taken for the secret.
        {"r99 OK Top", "r99 OK Top"},
        {"", ""},
    };
    // Each input is streamed with a failed expectation, so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(m.apply(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // A mask built with no values returns its input unchanged.
    EXPECT_TRUE(SecretMask().apply(QStringLiteral("TopSecret99")) == QStringLiteral("TopSecret99"));
}

// Sent text is prefixed "→ " and received text "← ". Received bytes become lines at line ends with
// the CRs dropped, so "AT+GMR\r\r\n" is one line. A byte that starts a character is held until the
// next read completes it, and "> " with no line end stays as the last, open line.
TEST(Transcript, RecordsBothWaysLineByLineAndStaysBounded)
{
    Transcript t;
    t.sendLog().append(QStringLiteral("AT+GMR\r\n"));
    t.receivedBytes("AT+GMR\r\r\nAT ver");
    t.receivedBytes("sion:1.0\r\nOK\r\n\xb5");  // a GBK character split between two reads
    t.receivedBytes("\xc4\r\n");
    t.sendLog().append(QStringLiteral("send"));
    t.receivedBytes("> ");
    // "→ send" follows "← 的" because the received line was closed at its line end before the send.
    EXPECT_EQ(t.text(), QStringLiteral("→ AT+GMR\n← AT+GMR\n← AT version:1.0\n← OK\n← 的\n→ send\n← > "));

    // 20,000 lines of 100 characters is 2,000,000 characters. The transcript must drop the oldest
    // lines to stay within kMaxChars, plus a 100-character margin, and start with a notice line
    // followed by a whole received line.
    Transcript big;
    const QString line = QString(99, QLatin1Char('x')) + QLatin1Char('\n');
    for (int i = 0; i < 20000; ++i)
        big.received(line);
    EXPECT_LE(big.text().size(), Transcript::kMaxChars + 100);
    EXPECT_TRUE(big.text().startsWith(QStringLiteral("（更早的记录已略去）\n← x")));
}

TEST(ScriptReport, JunitGroupsStepsAndNamesFailedInterruptedAndUnreachedSteps)
{
    const Script s = parseOk("AT\nAT+CWJAP=\"lab\",\"${PASS}\"\nrepeat 2\n  AT+GMR\nend\nAT\n",
                             {{QStringLiteral("PASS"), QStringLiteral("TopSecret99")}});
    RunRecord run;
    run.scriptName = QStringLiteral("join.at");
    run.script = &s;
    run.mask = SecretMask({{QStringLiteral("PASS"), QStringLiteral("TopSecret99")}});
    run.transcript = QStringLiteral("→ AT+CWJAP=\"lab\",\"TopSecret99\"\n← FAIL\n");
    run.elapsedMs = 1234;
    run.results = {result(s, 0, StepResult::Status::Passed),
                   result(s, 1, StepResult::Status::Failed, QStringLiteral("模块回答“FAIL”"),
                          QStringLiteral("AT+CWJAP=\"lab\",\"TopSecret99\"\r\n+CWJAP:1\r\nFAIL"), 30)};
    run.outcome = ScriptRunner::Outcome::Failed;

    const QByteArray xml = junitXml(run);
    // The check is on the raw bytes, so the secret in any attribute, message, body or system-out
    // would fail it.
    EXPECT_FALSE(xml.contains("TopSecret99")) << xml.toStdString();
    Suite j = readSuite(xml);
    ASSERT_TRUE(j.ok) << xml.toStdString();
    // The script has no case statements, so the whole run is one testcase named after the script.
    ASSERT_EQ(j.cases.size(), 1);
    EXPECT_EQ(j.cases[0].name, QStringLiteral("join.at"));
    EXPECT_EQ(j.cases[0].verdict, QStringLiteral("failure"));
    // The step's own time, not the run's.
    EXPECT_TRUE(j.cases[0].message.contains(QStringLiteral("第 2 行"))
                && j.cases[0].message.contains(QStringLiteral("本步 30 ms")))
        << j.cases[0].message.toStdString();
    // The reply, which echoes the password, appears in the failure body with the value masked.
    EXPECT_TRUE(j.cases[0].body.contains(QStringLiteral("\"***\""))) << j.cases[0].body.toStdString();
    // The steps not reached are named with the reason, each once.
    EXPECT_TRUE(j.cases[0].out.contains(QStringLiteral("未运行：第 2 行")));
    EXPECT_TRUE(j.cases[0].out.contains(QStringLiteral("- 第 4 行 AT+GMR\n- 第 6 行 AT\n")))
        << j.cases[0].out.toStdString();
    // The suite's own system-out carries the run's transcript, masked as well.
    EXPECT_TRUE(j.out.contains(QStringLiteral("→ AT+CWJAP=\"lab\",\"***\"")));
    EXPECT_EQ(j.failures, 1);

    // Interrupted: the stopped step an error, the reason named.
    run.results.last().status = StepResult::Status::Stopped;
    // With a Stopped outcome and an interruption reason, the stopped step becomes an error rather
    // than a failure.
    run.outcome = ScriptRunner::Outcome::Stopped;
    run.interruption = QStringLiteral("收到 SIGTERM，运行被中断");
    j = readSuite(junitXml(run));
    ASSERT_TRUE(j.ok);
    EXPECT_EQ(j.cases[0].verdict, QStringLiteral("error"));
    EXPECT_TRUE(j.cases[0].message.contains(QStringLiteral("SIGTERM")));
    EXPECT_EQ(j.errors, 1);
    // Before the first step: still an error case, never a pass.
    run.results.clear();
    // A stop before any step produced a result still yields one case, and that case is an error.
    j = readSuite(junitXml(run));
    ASSERT_TRUE(j.ok);
    ASSERT_EQ(j.cases.size(), 1);
    EXPECT_EQ(j.cases[0].verdict, QStringLiteral("error"));

    // The text report: masked, with the steps not run.
    run.results = {result(s, 0, StepResult::Status::Passed),
                   result(s, 1, StepResult::Status::TimedOut, QStringLiteral("2 s 内没有等到 OK"),
                          QStringLiteral("AT+CWJAP=\"lab\",\"TopSecret99\""))};
    run.outcome = ScriptRunner::Outcome::Failed;
    // The interruption is cleared so the text report takes the failure path.
    run.interruption.clear();
    const QString text = textReport(run);
    EXPECT_FALSE(text.contains(QStringLiteral("TopSecret99"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("- 第 6 行 AT")));
}

TEST(ScriptReport, EachCaseIsATestCaseWithItsStepsAndLogs)
{
    const Script s =
        parseOk("AT\ncase \"连接\"\nAT+CWMODE=1\nlog \"mode set\"\ncase \"发送\"\nAT+CIPSEND=5\ncase \"收尾\"\nAT\n");
    RunRecord run;
    run.scriptName = QStringLiteral("bring-up.at");
    run.script = &s;
    for (int i = 0; i < s.steps.size(); ++i) {
        StepResult r = result(s, i, StepResult::Status::Passed);
        // Each result is given its step's case name so the results group as the script's cases do.
        r.caseName = s.steps[i].caseName;
        // A log step carries its text in r.log, which shows in its case's system-out and in the
        // text report after "日志：".
        if (s.steps[i].kind == ScriptStep::Kind::Log)
            r.log = QStringLiteral("mode set");
        run.results.append(r);
        if (s.steps[i].title.startsWith(QLatin1String("AT+CIPSEND")))
            break;
    }
    // The last result appended is the AT+CIPSEND step, so the case 发送 fails.
    run.results.last().status = StepResult::Status::Failed;
    run.results.last().detail = QStringLiteral("模块回答“ERROR”");
    run.outcome = ScriptRunner::Outcome::Failed;
    const Suite j = readSuite(junitXml(run));
    ASSERT_TRUE(j.ok);
    ASSERT_EQ(j.cases.size(), 4);
    // The steps before the first case are the file's own case.
    EXPECT_EQ(j.cases[0].name, QStringLiteral("bring-up.at"));
    EXPECT_EQ(j.cases[0].verdict, QStringLiteral("passed"));
    EXPECT_EQ(j.cases[1].name, QStringLiteral("连接"));
    EXPECT_TRUE(j.cases[1].out.contains(QStringLiteral("日志：mode set"))) << j.cases[1].out.toStdString();
    EXPECT_EQ(j.cases[2].verdict, QStringLiteral("failure"));
    EXPECT_EQ(j.cases[3].name, QStringLiteral("收尾"));
    EXPECT_EQ(j.cases[3].verdict, QStringLiteral("skipped"));
    EXPECT_TRUE(j.cases[3].message.contains(QStringLiteral("第 6 行 AT+CIPSEND=5")))
        << j.cases[3].message.toStdString();
    // The tests count is the number of cases (4), not the number of steps.
    EXPECT_EQ(j.tests, 4);
    EXPECT_EQ(j.failures, 1);
    EXPECT_EQ(j.skipped, 1);
    EXPECT_TRUE(textReport(run).contains(QStringLiteral("日志：mode set")));
}

// The parse message ends in \x01, a character XML 1.0 does not allow. The suite still parses and
// the message keeps its readable start, so the writer must deal with such characters.
TEST(ScriptReport, ARunThatNeverStartedIsOneErrorCase)
{
    const Suite j =
        readSuite(junitErrorXml(QStringLiteral("bad.at"), QStringLiteral("第 2 行第 1 列：repeat 缺少对应的 end\x01")));
    ASSERT_TRUE(j.ok);
    EXPECT_EQ(j.tests, 1);
    EXPECT_EQ(j.errors, 1);
    ASSERT_EQ(j.cases.size(), 1);
    EXPECT_EQ(j.cases[0].verdict, QStringLiteral("error"));
    EXPECT_TRUE(j.cases[0].message.startsWith(QStringLiteral("第 2 行第 1 列：repeat")));
}

#ifdef Q_OS_UNIX
// FIFOs and device nodes: POSIX.
TEST(ReportFile, RefusesPathsAReportMustNotReplace)
{
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    QFile script(path("s.at"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("AT\n");
    script.close();
    // A link named .xml that points at the script must be refused as the file being read.
    QFile::link(path("s.at"), path("s-link.xml"));
    // A FIFO opened for writing would block until a reader appears; it has to be refused before
    // that.
    ASSERT_EQ(::mkfifo(path("fifo.xml").toLocal8Bit().constData(), 0600), 0);
    // A link to /dev/null, a character device.
    QFile::link(QStringLiteral("/dev/null"), path("device.xml"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.xml"));
    // "R.XML" is accepted, so the extension is compared regardless of case; ".xml" alone is
    // refused.
    const struct {
        const char* name;
        const char* says;  // empty: accepted
    } cases[] = {
        {"r.xml", ""},
        {"R.XML", ""},
        {"r.txt", ".xml"},
        {".xml", ".xml"},
        {"s.at", ".xml"},
        {"s-link.xml", "读取的文件"},  // the script itself, under another name
        {"fifo.xml", "不是普通文件"},
        {"device.xml", "不是普通文件"},
        {"folder.xml", "文件夹"},
    };
    for (const auto& c : cases) {
        // The third argument lists files the report must never replace; here it is the script.
        const QString why = reportPathProblem(path(c.name), QStringLiteral(".xml"), {path("s.at")});
        // An empty expected text means the path must raise no problem at all.
        if (!*c.says)
            EXPECT_TRUE(why.isEmpty()) << c.name << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << c.name << ": " << why.toStdString();
    }
    // The write checks again, and never renames over what is not a regular file.
    QString why;
    // The write fails on the FIFO, and stat then shows it is still a FIFO, not replaced by a
    // regular file.
    EXPECT_FALSE(writeReportFile(path("fifo.xml"), "<x/>", &why));
    struct stat st {};
    ASSERT_EQ(::stat(path("fifo.xml").toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(writeReportFile(path("device.xml"), "<x/>", &why));
    // /dev/null, reached through the link, is still a character device after the failed write.
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // An ordinary new path is written; on failure, why is printed with the expectation.
    EXPECT_TRUE(writeReportFile(path("r.xml"), "<x/>", &why)) << why.toStdString();
}
#endif
