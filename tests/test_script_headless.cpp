// The headless runner on its own (wn7330-script, no widgets linked) runs a script exactly as
// `wn7330-console --script` does: the same lines out, the same exit status, for a passing run,
// a failing step and a usage error.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "pty_pair.h"

namespace {

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

CliRun runProgram(const char* program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(program), args);
    CliRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // The run's own duration differs between two runs; nothing else may.
    static const QRegularExpression ms(QStringLiteral("\\d+ ms"));
    r.out = QString::fromUtf8(p.readAllStandardOutput()).replace(ms, QStringLiteral("N ms"));
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

TEST(ScriptHeadless, RunsAsTheConsoleDoes)
{
    WN_SKIP_WITHOUT_PTYS();
    QTemporaryDir dir;
    const QString failing = dir.filePath(QStringLiteral("fail.at"));
    {
        QFile f(failing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("AT\nAT+NOSUCH\nAT\n");
    }
    const QStringList cases[] = {
        {QStringLiteral("--script"), QStringLiteral(WN_SOURCE_DIR "/docs/examples/module_check.at"),
         QStringLiteral("--simulate")},
        {QStringLiteral("--script"), failing, QStringLiteral("--simulate")},
        {QStringLiteral("--script"), failing},
    };
    const int expected[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].join(QLatin1Char(' ')).toStdString());
        const CliRun console = runProgram(WN_CONSOLE_BINARY, cases[i]);
        const CliRun alone = runProgram(WN_SCRIPT_BINARY, cases[i]);
        EXPECT_EQ(console.exitCode, expected[i]) << console.out.toStdString() << console.err.toStdString();
        EXPECT_EQ(alone.exitCode, console.exitCode);
        EXPECT_EQ(alone.out, console.out);
        EXPECT_EQ(alone.err, console.err);
    }
}
