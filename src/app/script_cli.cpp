#include "app/script_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <optional>

#include "app/simulated_port.h"
#include "console/console.h"
#include "platform/quit_signals.h"
#include "platform/translations.h"
#include "script/script.h"
#include "script/script_execution.h"
#include "script/script_report.h"
#include "script/transcript.h"
#include "serial/port_control.h"
#include "session/report_file.h"

namespace wn {

namespace {

struct ScriptOptions {
    QCommandLineOption script{
        QStringLiteral("script"),
        QStringLiteral("不开窗口运行 AT 脚本 FILE（退出码：0 全部通过，1 有步骤失败，2 用法、文件或串口错误，"
                       "128+信号编号 被信号中断：Ctrl+C 为 130，SIGTERM 为 143，SIGHUP 为 129）"),
        QStringLiteral("FILE")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("脚本使用的串口（COM3、ttyUSB0 或设备路径）"),
                            QStringLiteral("PATH")};
    QCommandLineOption baud{QStringLiteral("baud"), QStringLiteral("脚本串口的波特率（默认 115200）"),
                            QStringLiteral("N"), QStringLiteral("115200")};
    QCommandLineOption set{QStringLiteral("set"),
                           QStringLiteral("脚本变量 ${NAME} 的值，优先于脚本中的 set（可多次给出）"),
                           QStringLiteral("NAME=VALUE")};
    QCommandLineOption junit{QStringLiteral("junit"), QStringLiteral("把脚本的结果写成 JUnit XML 报告（文件名以 .xml 结尾；已有的须是普通文件）"),
                             QStringLiteral("REPORT.xml")};
};

void say(FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

int usage(const QString& why)
{
    say(stderr, QStringLiteral("wn7330-console: ") + why);
    say(stderr,
        QStringLiteral("用法：wn7330-console --script FILE (--port PATH | --simulate) [--baud N] "
                       "[--set NAME=VALUE]... [--junit REPORT.xml]"));
    return 2;
}

class NullLog : public ILog {
public:
    void append(const QString&) override {}
    void clear() override {}
};

// Boxes become lines on standard error.
class StderrDialogs : public IDialogs {
public:
    void message(const QString& text, const QString&, Icon) override { say(stderr, text); }
    void detailed(const QString& text, const QString&, Icon, const QString& detail) override
    {
        say(stderr, text + QStringLiteral("：") + detail);
    }
};

// The port's owner without a window: a failure closes the port, and the run hears of it.
class HeadlessOwner : public IPortOwner {
public:
    explicit HeadlessOwner(ISerialPort& port) : port_(port)
    {
        connect(&port_, &ISerialPort::failed, this, &HeadlessOwner::fail);
    }
    void fail() override
    {
        if (!port_.isOpen())
            return;
        port_.close();
        emit openChanged(false);
    }

private:
    ISerialPort& port_;
};

}  // namespace

bool wantsScript(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--script") == 0 || std::strncmp(argv[i], "--script=", 9) == 0)
            return true;
    return false;
}

void addScriptOptions(QCommandLineParser& parser)
{
    static const ScriptOptions o;
    parser.addOption(o.script);
    parser.addOption(o.port);
    parser.addOption(o.baud);
    parser.addOption(o.set);
    parser.addOption(o.junit);
}

namespace {

// The name a signal is known by in a shell, for the report.
QString signalName(int sig)
{
#ifdef Q_OS_UNIX
    switch (sig) {
    case SIGINT:
        return QStringLiteral("SIGINT（Ctrl+C）");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    }
#endif
    return QStringLiteral("信号 %1").arg(sig);
}

}  // namespace

int runScriptCli(int argc, char** argv)
{
#ifdef Q_OS_UNIX
    // Standard output closed early (`| head -1`) is no reason to stop the run or to lose its
    // report: writes to it fail quietly instead of ending the process.
    ::signal(SIGPIPE, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wn7330-console"));
    installCommandLineTexts(app);
    // From the start: Ctrl+C, a cancelled CI job or a closed terminal end the run in order (its
    // report written, the port and its lock released) at whatever point they come.
    QuitSignals quitSignals;
    int signalled = 0;
    QCommandLineParser parser;
    const ScriptOptions o;
    const QCommandLineOption simulate{QStringLiteral("simulate"), QString()};
    parser.addOption(o.script);
    parser.addOption(o.port);
    parser.addOption(o.baud);
    parser.addOption(o.set);
    parser.addOption(o.junit);
    parser.addOption(simulate);
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());
    if (parser.values(o.script).size() != 1)
        return usage(QStringLiteral("--script 只能给出一次"));
    const QString file = parser.value(o.script);
    const QString scriptName = QFileInfo(file).fileName();

    // The report's place is checked before anything else: a path that must not be written is
    // refused before the run, not found out after it.
    const QString junit = parser.value(o.junit);
    if (parser.isSet(o.junit)) {
        if (parser.values(o.junit).size() != 1)
            return usage(QStringLiteral("--junit 只能给出一次"));
        if (const QString why = reportPathProblem(junit, QStringLiteral(".xml"), {file}); !why.isEmpty())
            return usage(QStringLiteral("不能把报告写到 %1：%2").arg(junit, why));
    }
    SecretMask mask;
    // A run that ends before it starts still leaves a report, with the reason as its one error.
    const auto notRun = [&](const QString& why, bool withUsage) {
        const QString said = mask.apply(why);
        const int code = withUsage ? usage(said) : (say(stderr, said), 2);
        if (parser.isSet(o.junit)) {
            QString writeWhy;
            if (!writeReportFile(junit, junitErrorXml(scriptName, said), &writeWhy))
                say(stderr, QStringLiteral("无法写入报告 %1：%2").arg(junit, writeWhy));
        }
        return code;
    };

    ScriptValues values;
    for (const QString& a : parser.values(o.set)) {
        QString name, value;
        // The value may be a password: an error names the variable, never its value.
        if (!parseAssignment(a, &name, &value))
            return notRun(QStringLiteral("--set 应写作 NAME=VALUE（NAME 由字母、数字和 _ 组成）：")
                              + a.section(QLatin1Char('='), 0, 0) + QStringLiteral("=…"),
                          true);
        if (value.size() > script_limits::kMaxValueChars)
            return notRun(QStringLiteral("--set %1 的值太长（%2 个字符）：最多 %3 个字符")
                              .arg(name)
                              .arg(value.size())
                              .arg(script_limits::kMaxValueChars),
                          true);
        values.insert(name, value);
        mask.add(value);
    }
    if (!parser.positionalArguments().isEmpty())
        return notRun(QStringLiteral("多余的参数：") + parser.positionalArguments().join(QLatin1Char(' ')), true);
    const bool simulated = parser.isSet(simulate);
    if (simulated == parser.isSet(o.port))
        return notRun(QStringLiteral("请给出 --port PATH 或 --simulate 中的一个"), true);
    bool baudOk = false;
    const int baud = parser.value(o.baud).toInt(&baudOk);
    if (!baudOk || baud <= 0)
        return notRun(QStringLiteral("波特率应是正整数：") + parser.value(o.baud), true);

    Script script;
    ScriptError error;
    if (!loadScript(file, values, &script, &error))
        return notRun(file + QStringLiteral("：") + error.toString(), false);

    QtSerialPort port;
    SimulatedPort sim;
    QString portName;
    if (simulated) {
        QString why;
        if (!sim.start(&why))
            return notRun(QStringLiteral("模拟模块未能启动：") + why, false);
        portName = sim.devicePath();
    } else {
        const std::optional<QString> p = portToOpen(parser.value(o.port));
        if (!p)
            return notRun(QStringLiteral("不是可打开的串口：") + parser.value(o.port), true);
        portName = *p;
    }
    LineSettings settings;
    settings.baud = baud;
    if (!port.open(portName, settings)) {
        const QString why = port.openFailureReason();
        return notRun(
            QStringLiteral("无法打开串口 %1%2").arg(portName, why.isEmpty() ? QString() : QStringLiteral("：") + why),
            false);
    }

    HeadlessOwner owner(port);
    StderrDialogs dialogs;
    Transcript transcript;
    NullLog receiveLog;
    Console console(port, owner, dialogs, transcript.sendLog(), receiveLog);
    // Connected before the run: an answer is recorded before the next command it sets off.
    QObject::connect(&console, &Console::bytesReceived, [&transcript](const QByteArray& b) { transcript.receivedBytes(b); });
    ScriptExecution run(script, console);
    QObject::connect(&run, &ScriptExecution::stepFinished,
                     [&mask](const StepResult& r) { say(stdout, stepLine(r, mask)); });
    ScriptRunner::Outcome outcome = ScriptRunner::Outcome::Running;
    QObject::connect(&run, &ScriptExecution::finished, &app, [&](ScriptRunner::Outcome out) {
        outcome = out;
        app.quit();
    });
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [&](int sig) {
        if (signalled)
            return;  // the first one says why; the run is already ending
        signalled = sig;
        run.stop();
    });
    say(stdout,
        QStringLiteral("脚本 %1，串口 %2，%3 波特")
            .arg(file, simulated ? QStringLiteral("模拟模块") : portName, QString::number(baud)));
    QTimer::singleShot(0, &run, &ScriptExecution::start);
    app.exec();
    const qint64 elapsed = run.elapsedMs();
    port.close();

    RunRecord record;
    record.scriptName = scriptName;
    record.script = &run.runner().script();
    record.results = run.runner().results();
    record.outcome = outcome;
    record.elapsedMs = elapsed;
    record.transcript = transcript.text();
    record.mask = mask;
    if (signalled)
        record.interruption = QStringLiteral("收到 %1，运行被中断").arg(signalName(signalled));
    if (signalled)
        say(stdout, record.interruption);
    say(stdout, mask.apply(outcomeLine(outcome, record.results, elapsed)));

    int code = outcome == ScriptRunner::Outcome::Passed ? 0 : 1;
    if (signalled)
        code = 128 + signalled;  // as a shell reports a process its signal ended
    if (parser.isSet(o.junit)) {
        QString why;
        if (!writeReportFile(junit, junitXml(record), &why)) {
            say(stderr, QStringLiteral("无法写入报告 %1：%2").arg(junit, why));
            return signalled ? code : 2;
        }
    }
    return code;
}

}  // namespace wn
