// The headless script runner through the built program: without a display, against the
// simulated module. The examples pass; an ERROR answer and a timeout fail the right step;
// usage, file and port errors exit 2. Exit codes and the JUnit report are checked.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "pty_pair.h"

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#endif

using wn::test::kHavePtys;

namespace {

// Result of one run of the console binary. exitCode stays -1 when the run timed out or did not
// exit normally, so any expectation of 0, 1 or 2 fails in those cases rather than passing on a
// stale value.
struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Starts WN_CONSOLE_BINARY with args in an environment stripped of display variables and waits up
// to timeoutMs (60 s by default). On a timeout it kills the process and returns a default CliRun
// whose out and err are empty.
CliRun runConsole(const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: the run must not need one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Dropping QT_QPA_PLATFORM as well means an inherited platform choice cannot supply a display,
    // so a run passes only if it needs none.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(WN_CONSOLE_BINARY), args);
    CliRun r;
    // Output is read only after the process has ended; the kill path returns without reading it.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A CrashExit, such as an uncaught signal, maps to -1, because QProcess's exitCode carries no
    // meaning then.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Counts and names read from a JUnit report. The -1 defaults remain when no testsuite element was
// seen, so a missing report fails any equality check against 0. failed and messages grow together,
// one entry per failure element.
struct Junit {
    int tests = -1, failures = -1;
    QStringList names;
    QStringList failed;  // names of the failed cases
    QStringList messages;  // their failure messages
    int skipped = -1, errors = -1;
};

// Streams the XML, looking only at start elements. Each testsuite fills the counts, so the last
// one wins if there are several. Each testcase name is kept in current, so a failure element that
// follows is credited to that case. An unopenable file returns the defaults.
Junit readJunit(const QString& path)
{
    Junit j;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return j;
    QXmlStreamReader x(&f);
    QString current;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = x.attributes();
        if (x.name() == QLatin1String("testsuite")) {
            j.tests = a.value(QLatin1String("tests")).toInt();
            j.failures = a.value(QLatin1String("failures")).toInt();
            j.skipped = a.value(QLatin1String("skipped")).toInt();
            j.errors = a.value(QLatin1String("errors")).toInt();
        } else if (x.name() == QLatin1String("testcase")) {
            current = a.value(QLatin1String("name")).toString();
            j.names << current;
        } else if (x.name() == QLatin1String("failure")) {
            j.failed << current;
            j.messages << a.value(QLatin1String("message")).toString();
        }
    }
    // A parse error anywhere discards everything read so far, so a truncated report cannot pass
    // the count checks.
    if (x.hasError())
        return Junit{};
    return j;
}

// Writes text to name inside dir, replacing any earlier file of that name, and returns the full
// path. Loops reuse names and rely on this overwrite.
QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

// Listening on port 0 lets the OS pick a free localhost port; the server closes at scope end,
// leaving the number to pass on. Returns 0 if listen fails.
int freeTcpPort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

}  // namespace

// Runs every .at file in docs/examples against --simulate, each with its own report. Requiring at
// least four files makes an emptied or moved folder fail instead of passing with nothing checked.
TEST(ScriptCli, TheExamplesPassAgainstTheSimulatedModule)
{
    WN_SKIP_WITHOUT_PTYS();
    QTemporaryDir dir;
    const QDir examples(QStringLiteral(WN_SOURCE_DIR "/docs/examples"));
    const QStringList files = examples.entryList({QStringLiteral("*.at")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 4);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString report = dir.filePath(name + QStringLiteral(".xml"));
        QStringList args{QStringLiteral("--script"), examples.filePath(name), QStringLiteral("--simulate"),
                         QStringLiteral("--junit"), report};
        // server_mode.at takes its port from PORT, given here through --set with a free port, so
        // it does not depend on a fixed number being free.
        if (name == QLatin1String("server_mode.at"))
            args << QStringLiteral("--set") << QStringLiteral("PORT=%1").arg(freeTcpPort());
        const CliRun r = runConsole(args);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        const Junit j = readJunit(report);
        EXPECT_GE(j.tests, 1);
        EXPECT_EQ(j.failures, 0);
        EXPECT_EQ(j.errors, 0);
        // One testcase element is expected for each test the suite counts.
        EXPECT_EQ(j.names.size(), j.tests);
        // More than two pass marks and no failure mark on stdout.
        EXPECT_GT(r.out.count(QStringLiteral("✓")), 2);
        EXPECT_FALSE(r.out.contains(QStringLiteral("✗")));
    }
}

TEST(ScriptCli, AnErrorAnswerAndATimeoutFailTheirStep)
{
    WN_SKIP_WITHOUT_PTYS();
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray script;
        const char* step;  // the failed step as the report names it
        const char* reason;  // and why
        int passedBefore;
    };
    // step is the name the report gives a step: a line prefix and the line as written. In the
    // timeout case the trailing # comment is not part of it.
    const QList<Case> cases = {
        {"ERROR", "AT\nAT+CWMODE=1\nAT+NOSUCH=1\nAT\n", "第 3 行 AT+NOSUCH=1", "ERROR", 2},
        {"timeout", "AT\nexpect \"never\" timeout 300ms   # nothing says it\nAT\n",
         "第 2 行 expect \"never\" timeout 300ms", "300 ms", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same report and script paths are reused for every case, and each run overwrites
        // them.
        const QString report = dir.filePath(QStringLiteral("r.xml"));
        const CliRun r = runConsole({QStringLiteral("--script"), writeScript(dir, QStringLiteral("s.at"), c.script),
                                     QStringLiteral("--simulate"), QStringLiteral("--junit"), report});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("✗ ") + QString::fromUtf8(c.step))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.reason)));
        EXPECT_EQ(r.out.count(QStringLiteral("✓")), c.passedBefore);  // the run ends at the failed step
        const Junit j = readJunit(report);
        EXPECT_EQ(j.failures, 1);
        ASSERT_EQ(j.messages.size(), 1);
        // The failure message itself must name the step, not only the stdout line.
        EXPECT_TRUE(j.messages[0].contains(QString::fromUtf8(c.step))) << j.messages[0].toStdString();
    }
}

// Each case must exit 2 and put its text on stderr. Only the unwritable report needs a run, so the
// other cases need no ptys.
TEST(ScriptCli, UsageFileAndPortErrorsExitTwoWithoutSending)
{
    QTemporaryDir dir;
    const QString good = writeScript(dir, QStringLiteral("good.at"), "AT\n");
    const QString bad = writeScript(dir, QStringLiteral("bad.at"), "AT\nrepeat 2\n  AT\n");
    // ${SSID} has neither a set nor a --set, so the script is refused before anything is sent.
    const QString unset = writeScript(dir, QStringLiteral("unset.at"), "AT+CWJAP=\"${SSID}\",\"x\"\n");
    struct Case {
        const char* name;
        QStringList args;
        const char* says;
    };
    // "no port" gives neither --port nor --simulate; "both ports" gives both; each error names
    // --port.
    const QList<Case> cases = {
        {"no port", {QStringLiteral("--script"), good}, "--port"},
        {"both ports",
         {QStringLiteral("--script"), good, QStringLiteral("--simulate"), QStringLiteral("--port"),
          QStringLiteral("/dev/null")},
         "--port"},
        {"missing file",
         {QStringLiteral("--script"), dir.filePath(QStringLiteral("none.at")), QStringLiteral("--simulate")},
         "找不到"},
        {"syntax error", {QStringLiteral("--script"), bad, QStringLiteral("--simulate")}, "第 2 行第 1 列"},
        {"unset value", {QStringLiteral("--script"), unset, QStringLiteral("--simulate")}, "${SSID}"},
        {"bad --set",
         {QStringLiteral("--script"), good, QStringLiteral("--simulate"), QStringLiteral("--set"),
          QStringLiteral("1=x")},
         "NAME=VALUE"},
        {"bad baud",
         {QStringLiteral("--script"), good, QStringLiteral("--simulate"), QStringLiteral("--baud"),
          QStringLiteral("fast")},
         "波特率"},
        {"unknown option",
         {QStringLiteral("--script"), good, QStringLiteral("--simulate"), QStringLiteral("--frobnicate")},
         "frobnicate"},
        {"port that does not open",
         {QStringLiteral("--script"), good, QStringLiteral("--port"), dir.filePath(QStringLiteral("ttyNONE"))},
         "无法打开串口"},
        {"report that cannot be written",
         {QStringLiteral("--script"), good, QStringLiteral("--simulate"), QStringLiteral("--junit"),
          dir.filePath(QStringLiteral("no/such/dir/r.xml"))},
         "无法写入报告"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!kHavePtys && QByteArray(c.name) == "report that cannot be written")
            continue;  // the report is written after a run, and the run needs the simulated module
        const CliRun r = runConsole(c.args);
        // stdout and stderr are printed on failure to show what the program said instead.
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // The options are in --help, which needs no display either.
    const CliRun help = runConsole({QStringLiteral("--help")});
    // --help is a successful exit, not a usage error.
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--script")) && help.out.contains(QStringLiteral("--junit")));
}

// A password given as --set PASS=... must appear in none of stdout, stderr or the report. The
// step's expect never matches, so it times out after 300 ms, and its failure carries the module's
// echo of the command.
TEST(ScriptCli, ASecretGivenWithSetAppearsNowhereItWrites)
{
    WN_SKIP_WITHOUT_PTYS();
    QTemporaryDir dir;
    const QString secret = QStringLiteral("TopSecret99");
    // The module echoes the command, password and all, and the step fails with it in its reply.
    const QString script = writeScript(dir, QStringLiteral("join.at"),
                                       "AT\n"
                                       "AT+CWJAP=\"lab\",\"${PASS}\"  expect \"never\" timeout 300ms\n"
                                       "AT\n");
    const QString report = dir.filePath(QStringLiteral("r.xml"));
    const CliRun r =
        runConsole({QStringLiteral("--script"), script, QStringLiteral("--simulate"), QStringLiteral("--set"),
                    QStringLiteral("PASS=") + secret, QStringLiteral("--junit"), report});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    // Each of the three outputs is checked on its own, so the message shows which one leaked.
    for (const QString& text : {r.out, r.err, xml})
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    // Masked where it was: the echo in the failure and the transcript.
    EXPECT_TRUE(xml.contains(QStringLiteral("&quot;lab&quot;,&quot;***&quot;"))) << xml.toStdString();
    // In the report's transcript, → marks a sent line, and the XML escapes the quotes as &quot;.
    EXPECT_TRUE(xml.contains(QStringLiteral("→ AT+CWJAP=&quot;lab&quot;,&quot;***&quot;")));
    // A value too long for `set` is too long for --set too, and the error does not quote it.
    const CliRun tooLong =
        runConsole({QStringLiteral("--script"), script, QStringLiteral("--simulate"), QStringLiteral("--set"),
                    QStringLiteral("PASS=") + QString(1025, QLatin1Char('s'))});
    EXPECT_EQ(tooLong.exitCode, 2);
    EXPECT_TRUE(tooLong.err.contains(QStringLiteral("1024"))) << tooLong.err.toStdString();
    EXPECT_FALSE(tooLong.err.contains(QString(20, QLatin1Char('s'))));
}

// LANG and LC_ALL are forced to C, yet the help and the parser errors must still come out in
// Chinese. Usage, Options and Displays are words from Qt's default command-line help, which must
// not show through.
TEST(ScriptCli, CommandLineTextsAreChineseWhateverTheLocale)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    // Reuses one QProcess for each call, waits up to 30 s and returns stdout followed by stderr as
    // one string.
    const auto run = [&](const QStringList& args) {
        p.start(QStringLiteral(WN_CONSOLE_BINARY), args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    };
    const QString help = run({QStringLiteral("--help")});
    EXPECT_TRUE(help.contains(QStringLiteral("用法：")) && help.contains(QStringLiteral("选项：")))
        << help.toStdString();
    for (const char* english : {"Usage", "Options", "Displays"})
        EXPECT_FALSE(help.contains(QLatin1String(english))) << english;
    const QString missing = run({QStringLiteral("--script")});
    // --script with no value is a usage error, exit 2.
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(missing.contains(QStringLiteral("“--script”后缺少值"))) << missing.toStdString();
    const QString unknown = run({QStringLiteral("--script"), QStringLiteral("x.at"), QStringLiteral("--frob")});
    // The unknown option is quoted without its leading dashes.
    EXPECT_TRUE(unknown.contains(QStringLiteral("未知的选项“frob”"))) << unknown.toStdString();
}

// Even when a run stops before its first step, from a syntax error or a port that will not open,
// --junit still gets a report with one error, whose reason matches what stderr said.
TEST(ScriptCli, ARunThatCannotStartStillLeavesAJunitReport)
{
    QTemporaryDir dir;
    const QString bad = writeScript(dir, QStringLiteral("bad.at"), "AT\nrepeat 2\n  AT\n");
    const QString report = dir.filePath(QStringLiteral("r.xml"));
    for (const QStringList& args :
         {QStringList{QStringLiteral("--script"), bad, QStringLiteral("--simulate")},
          QStringList{QStringLiteral("--script"), writeScript(dir, QStringLiteral("good.at"), "AT\n"),
                      QStringLiteral("--port"), dir.filePath(QStringLiteral("ttyNONE"))}}) {
        // The old report is removed first, so a successful open proves that this run wrote it.
        QFile::remove(report);
        const CliRun r = runConsole(args + QStringList{QStringLiteral("--junit"), report});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << r.err.toStdString();
        QXmlStreamReader x(&f);
        QString message;
        int errors = -1;
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QLatin1String("testsuite"))
                errors = x.attributes().value(QLatin1String("errors")).toInt();
            if (x.name() == QLatin1String("error"))
                message = x.attributes().value(QLatin1String("message")).toString();
        }
        EXPECT_FALSE(x.hasError());
        EXPECT_EQ(errors, 1);
        // The reason stderr gave.
        EXPECT_FALSE(message.isEmpty());
        // section(…, -1) keeps the text after the last full-width colon, or the whole message if
        // there is none, and that reason must appear on stderr.
        EXPECT_TRUE(r.err.contains(message.section(QStringLiteral("："), -1))) << message.toStdString();
    }
}

#ifdef Q_OS_UNIX
// The report path is refused, with exit 2, when it is a FIFO, a symlink to a device, the script
// itself, a name not ending in .xml, or a file the script includes. Afterwards each of those is
// left as it was.
TEST(ScriptCli, RefusesReportPathsItMustNotReplace)
{
    QTemporaryDir dir;
    // Named .xml so that being the script is the only reason to refuse it.
    const QString script = writeScript(dir, QStringLiteral("s.xml"), "AT\n");  // a script that looks like a report
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    // Opening a FIFO for writing blocks until a reader appears, so the program must refuse it
    // without opening it.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A script that includes a file the report would replace.
    const QString included = writeScript(dir, QStringLiteral("inc.xml"), "AT\n");
    const QString including = writeScript(dir, QStringLiteral("main.at"), "include \"inc.xml\"\n");
    const QString device = dir.filePath(QStringLiteral("device.xml"));
    // A .xml symlink to /dev/null must be refused as not a regular file rather than followed.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    struct Case {
        QString path;
        const char* says;
    };
    for (const Case& c : {Case{fifo, "不是普通文件"}, Case{device, "不是普通文件"}, Case{script, "读取的文件"},
                          Case{dir.filePath(QStringLiteral("r.txt")), ".xml"}}) {
        SCOPED_TRACE(c.path.toStdString());
        const CliRun r = runConsole(
            {QStringLiteral("--script"), script, QStringLiteral("--simulate"), QStringLiteral("--junit"), c.path});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // The included file is read by the run, so writing the report over it is refused like writing
    // over the script.
    const CliRun inc = runConsole(
        {QStringLiteral("--script"), including, QStringLiteral("--simulate"), QStringLiteral("--junit"), included});
    EXPECT_EQ(inc.exitCode, 2);
    EXPECT_TRUE(inc.err.contains(QStringLiteral("读取的文件"))) << inc.err.toStdString();
    QFile i(included);
    ASSERT_TRUE(i.open(QIODevice::ReadOnly));
    EXPECT_EQ(i.readAll(), QByteArray("AT\n"));
    // Checks that the fifo is still a fifo and, through lstat (which does not follow the link),
    // that the symlink is still a link, and that the script kept its bytes.
    struct stat st {};
    ASSERT_EQ(::stat(fifo.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(device.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    EXPECT_EQ(s.readAll(), QByteArray("AT\n"));
}

// stdout is piped into head -1, which exits after the first line, so later writes meet a closed
// pipe. The console must still finish with status 0 and write a complete report.
TEST(ScriptCli, AClosedStandardOutputNeitherEndsTheRunNorLosesItsReport)
{
    WN_SKIP_WITHOUT_PTYS();
    QTemporaryDir dir;
    // wait 300ms gives head time to exit before the later steps print.
    const QString script = writeScript(dir, QStringLiteral("s.at"), "AT\nwait 300ms\nAT\nAT+GMR\nAT\n");
    const QString report = dir.filePath(QStringLiteral("r.xml"));
    QProcess sh;
    // `head -1` has gone by the time the later steps are printed.
    sh.start(QStringLiteral("bash"),
             {QStringLiteral("-c"),
              QStringLiteral("\"$0\" --script \"$1\" --simulate --junit \"$2\" | head -1; "
                             "echo \"status ${PIPESTATUS[0]}\""),
              QStringLiteral(WN_CONSOLE_BINARY), script, report});
    ASSERT_TRUE(sh.waitForFinished(60000));
    const QString out = QString::fromUtf8(sh.readAllStandardOutput());
    EXPECT_TRUE(out.endsWith(QStringLiteral("status 0\n"))) << out.toStdString();
    const Junit j = readJunit(report);
    EXPECT_EQ(j.tests, 1);
    EXPECT_EQ(j.failures, 0);
}

// For SIGTERM, SIGHUP and SIGINT in turn, a run on a real pty whose far end never answers is
// signalled during its first step. It must exit normally with 128 + signal, for example 143 for
// SIGTERM, leave no lock file with its pid, say so on stdout and still write a valid report.
TEST(ScriptCli, ASignalEndsTheRunWithItsReportAndWithoutALockFileLeft)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        wn::test::PtyPair pty;
        WN_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        // The far end never answers: the run waits in its first step until the signal.
        const QString script =
            writeScript(dir, QStringLiteral("s.at"), "AT  expect \"never\" timeout 60s\nAT+GMR\nAT\n");
        const QString report = dir.filePath(QStringLiteral("r.xml"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(WN_CONSOLE_BINARY),
                {QStringLiteral("--script"), script, QStringLiteral("--port"), pty.slavePath(),
                 QStringLiteral("--junit"), report});
        ASSERT_TRUE(p.waitForStarted());
        // Waiting for the 4 bytes of the first command, for up to 20 s, shows the port is open and
        // step 1 is waiting, so the signal lands mid-run.
        ASSERT_EQ(pty.readFromPort(4, 20000), QByteArray("AT\r\n"));
        // The port's lock files, found by the process id they hold.
        const auto locks = [&] {
            QStringList held;
            for (const QFileInfo& fi :
                 QDir(QStringLiteral("/run/lock")).entryInfoList({QStringLiteral("LCK..*")}, QDir::Files)) {
                QFile f(fi.filePath());
                if (f.open(QIODevice::ReadOnly) && f.readLine().trimmed().toLongLong() == p.processId())
                    held << fi.fileName();
            }
            return held;
        };
        // The lock check runs only if a lock was seen during the run; where /run/lock gets none,
        // the check is skipped rather than passing on an empty list.
        const bool lockSeen = !locks().isEmpty();
        // Kept before the kill because QProcess::processId returns 0 once the process is no longer
        // running.
        const qint64 pid = p.processId();
        ::kill(pid_t(pid), sig);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + sig);
        if (lockSeen) {
            QStringList left;
            for (const QFileInfo& fi :
                 QDir(QStringLiteral("/run/lock")).entryInfoList({QStringLiteral("LCK..*")}, QDir::Files)) {
                QFile f(fi.filePath());
                if (f.open(QIODevice::ReadOnly) && f.readLine().trimmed().toLongLong() == pid)
                    left << fi.fileName();
            }
            EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
        }
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("运行被中断"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("已停止")));
        // A JUnit file CI can read: the interrupted step an error.
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        QXmlStreamReader x(xml);
        while (!x.atEnd())
            x.readNext();
        EXPECT_FALSE(x.hasError()) << xml.toStdString();
        EXPECT_TRUE(xml.contains("<error")) << xml.toStdString();
        EXPECT_TRUE(xml.contains("第 2 行 AT+GMR")) << xml.toStdString();
    }
}
#endif
