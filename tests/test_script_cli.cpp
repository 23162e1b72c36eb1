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

using wn::test::kHavePtys;

namespace {

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

CliRun runConsole(const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: the run must not need one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(WN_CONSOLE_BINARY), args);
    CliRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

struct Junit {
    int tests = -1, failures = -1;
    QStringList names;
    QStringList failed;  // names of the failed cases
};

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
        } else if (x.name() == QLatin1String("testcase")) {
            current = a.value(QLatin1String("name")).toString();
            j.names << current;
        } else if (x.name() == QLatin1String("failure")) {
            j.failed << current;
        }
    }
    if (x.hasError())
        return Junit{};
    return j;
}

QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

int freeTcpPort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

}  // namespace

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
        if (name == QLatin1String("server_mode.at"))
            args << QStringLiteral("--set") << QStringLiteral("PORT=%1").arg(freeTcpPort());
        const CliRun r = runConsole(args);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        const Junit j = readJunit(report);
        EXPECT_GT(j.tests, 2);
        EXPECT_EQ(j.failures, 0);
        EXPECT_EQ(j.names.size(), j.tests);
        EXPECT_EQ(r.out.count(QStringLiteral("✓")), j.tests);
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
    const QList<Case> cases = {
        {"ERROR", "AT\nAT+CWMODE=1\nAT+NOSUCH=1\nAT\n", "第 3 行 AT+NOSUCH=1", "ERROR", 2},
        {"timeout", "AT\nexpect \"never\" timeout 300ms   # nothing says it\nAT\n",
         "第 2 行 expect \"never\" timeout 300ms", "300 ms", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString report = dir.filePath(QStringLiteral("r.xml"));
        const CliRun r = runConsole({QStringLiteral("--script"), writeScript(dir, QStringLiteral("s.at"), c.script),
                                     QStringLiteral("--simulate"), QStringLiteral("--junit"), report});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("✗ ") + QString::fromUtf8(c.step))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.reason)));
        const Junit j = readJunit(report);
        EXPECT_EQ(j.tests, c.passedBefore + 1);  // the run ends at the failed step
        EXPECT_EQ(j.failures, 1);
        ASSERT_EQ(j.failed.size(), 1);
        EXPECT_TRUE(j.failed[0].contains(QString::fromUtf8(c.step))) << j.failed[0].toStdString();
    }
}

TEST(ScriptCli, UsageFileAndPortErrorsExitTwoWithoutSending)
{
    QTemporaryDir dir;
    const QString good = writeScript(dir, QStringLiteral("good.at"), "AT\n");
    const QString bad = writeScript(dir, QStringLiteral("bad.at"), "AT\nrepeat 2\n  AT\n");
    const QString unset = writeScript(dir, QStringLiteral("unset.at"), "AT+CWJAP=\"${SSID}\",\"x\"\n");
    struct Case {
        const char* name;
        QStringList args;
        const char* says;
    };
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
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // The options are in --help, which needs no display either.
    const CliRun help = runConsole({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--script")) && help.out.contains(QStringLiteral("--junit")));
}
