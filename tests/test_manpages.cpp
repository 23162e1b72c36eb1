// The manual pages list exactly the options the programs say they take.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// The options named at the start of each option line of the help text.
QSet<QString> optionsOfHelp(const QString& help)
{
    QSet<QString> out;
    const QRegularExpression name(QStringLiteral("(?<![\\w-])(--?[A-Za-z?][\\w-]*)"));
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // Qt's list: "  -h, --help   Displays ..."; the simulator's usage line names them all.
        const bool optionLine = line.startsWith(QLatin1String("  ")) && t.startsWith(QLatin1Char('-'));
        if (!optionLine && !t.startsWith(QLatin1String("usage:")))
            continue;
        const QString names = optionLine ? t.section(QStringLiteral("  "), 0, 0) : t;
        for (const QRegularExpressionMatch& m : name.globalMatch(names))
            out.insert(m.captured(1));
    }
    return out;
}

// The options tagged in the OPTIONS section of a manual page (the line after each .TP).
QSet<QString> optionsOfManPage(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QSet<QString> out;
    const QRegularExpression name(QStringLiteral("(?<![\\w-])(--?[A-Za-z?][\\w-]*)"));
    bool inOptions = false;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH")))
            inOptions = lines[i].trimmed() == QLatin1String(".SH OPTIONS");
        if (!inOptions || lines[i].trimmed() != QLatin1String(".TP") || i + 1 >= lines.size())
            continue;
        QString tag = lines[i + 1];
        tag.replace(QLatin1String("\\-"), QLatin1String("-"));
        for (const QRegularExpressionMatch& m : name.globalMatch(tag))
            out.insert(m.captured(1));
    }
    return out;
}

QString run(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

QStringList sorted(const QSet<QString>& s)
{
    QStringList l(s.begin(), s.end());
    l.sort();
    return l;
}

}  // namespace

TEST(ManualPages, ListTheOptionsHelpShows)
{
    struct Case {
        const char* program;
        const char* manPage;
        int helpExit;  // the simulator has no help option: --help is a usage error
        QStringList mustHave;
    };
    const Case cases[] = {
        {WN_CONSOLE_BINARY,
         "wn7330-console.1",
         0,
         {"--help", "--version", "--simulate", "--network", "--reset-settings"}},
        {WN_SIM_BINARY, "wn7330-sim.1", 64, {"--stream", "--rate", "--nobreak"}},
    };
    for (const Case& c : cases) {
#ifndef Q_OS_UNIX
        if (c.helpExit == 64)
            continue;  // the simulator serves on a pseudo-terminal: a Unix program only
#endif
        int exitCode = 0;
        const QString help = run(QString::fromUtf8(c.program), {QStringLiteral("--help")}, &exitCode);
        EXPECT_EQ(exitCode, c.helpExit) << c.program << ": " << help.toStdString();
        QSet<QString> fromHelp = optionsOfHelp(help);
        fromHelp.remove(QStringLiteral("-?"));  // Qt's Windows spelling of -h, not an option of ours
        const QSet<QString> fromPage =
            optionsOfManPage(QStringLiteral(WN_SOURCE_DIR "/packaging/man/") + QString::fromLatin1(c.manPage));
        for (const QString& o : c.mustHave)
            EXPECT_TRUE(fromHelp.contains(o)) << c.program << " --help lacks " << o.toStdString();
        EXPECT_EQ(sorted(fromPage), sorted(fromHelp)) << c.manPage << " against " << c.program << " --help";
    }
}

TEST(ManualPages, OptionListsAreReadFromBothForms)
{
    // Qt's help layout and the simulator's usage line; a man page's tags with escaped dashes.
    const QString qtHelp = QStringLiteral(
        "Usage: x [options]\nWN7330调试工具\n\nOptions:\n  -h, --help          Displays help.\n"
        "  --help-all          Displays help, -platform too.\n  --simulate          在端口列表末尾加入模拟模块\n");
    EXPECT_EQ(sorted(optionsOfHelp(qtHelp)), QStringList({"--help", "--help-all", "--simulate", "-h"}));
    EXPECT_EQ(sorted(optionsOfHelp(QStringLiteral("usage: s [--stream N [--rate R] [--nobreak]]\n"))),
              QStringList({"--nobreak", "--rate", "--stream"}));
}
