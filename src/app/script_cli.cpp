#include "app/script_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/simulated_port.h"
#include "console/console.h"
#include "script/script.h"
#include "script/script_execution.h"
#include "script/script_report.h"
#include "serial/port_control.h"

namespace wn {

namespace {

struct ScriptOptions {
    QCommandLineOption script{
        QStringLiteral("script"),
        QStringLiteral("不开窗口运行 AT 脚本 FILE（退出码：0 全部通过，1 有步骤失败，2 用法、文件或串口错误）"),
        QStringLiteral("FILE")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("脚本使用的串口（COM3、ttyUSB0 或设备路径）"),
                            QStringLiteral("PATH")};
    QCommandLineOption baud{QStringLiteral("baud"), QStringLiteral("脚本串口的波特率（默认 115200）"),
                            QStringLiteral("N"), QStringLiteral("115200")};
    QCommandLineOption set{QStringLiteral("set"),
                           QStringLiteral("脚本变量 ${NAME} 的值，优先于脚本中的 set（可多次给出）"),
                           QStringLiteral("NAME=VALUE")};
    QCommandLineOption junit{QStringLiteral("junit"), QStringLiteral("把脚本各步的结果写成 JUnit XML 报告"),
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

int runScriptCli(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wn7330-console"));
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
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("多余的参数：") + parser.positionalArguments().join(QLatin1Char(' ')));
    if (parser.values(o.script).size() != 1)
        return usage(QStringLiteral("--script 只能给出一次"));
    const bool simulated = parser.isSet(simulate);
    if (simulated == parser.isSet(o.port))
        return usage(QStringLiteral("请给出 --port PATH 或 --simulate 中的一个"));
    bool baudOk = false;
    const int baud = parser.value(o.baud).toInt(&baudOk);
    if (!baudOk || baud <= 0)
        return usage(QStringLiteral("波特率应是正整数：") + parser.value(o.baud));
    ScriptValues values;
    for (const QString& a : parser.values(o.set)) {
        QString name, value;
        if (!parseAssignment(a, &name, &value))
            return usage(QStringLiteral("--set 应写作 NAME=VALUE（NAME 由字母、数字和 _ 组成）：") + a);
        values.insert(name, value);
    }

    const QString file = parser.value(o.script);
    Script script;
    ScriptError error;
    if (!loadScript(file, values, &script, &error)) {
        say(stderr, file + QStringLiteral("：") + error.toString());
        return 2;
    }

    QtSerialPort port;
    SimulatedPort sim;
    QString portName;
    if (simulated) {
        QString why;
        if (!sim.start(&why)) {
            say(stderr, QStringLiteral("模拟模块未能启动：") + why);
            return 2;
        }
        portName = sim.devicePath();
    } else {
        const std::optional<QString> p = portToOpen(parser.value(o.port));
        if (!p)
            return usage(QStringLiteral("不是可打开的串口：") + parser.value(o.port));
        portName = *p;
    }
    LineSettings settings;
    settings.baud = baud;
    if (!port.open(portName, settings)) {
        const QString why = port.openFailureReason();
        say(stderr,
            QStringLiteral("无法打开串口 %1%2").arg(portName, why.isEmpty() ? QString() : QStringLiteral("：") + why));
        return 2;
    }

    HeadlessOwner owner(port);
    StderrDialogs dialogs;
    NullLog sendLog, receiveLog;
    Console console(port, owner, dialogs, sendLog, receiveLog);
    ScriptExecution run(script, console);
    QObject::connect(&run, &ScriptExecution::stepFinished, [](const StepResult& r) { say(stdout, stepLine(r)); });
    ScriptRunner::Outcome outcome = ScriptRunner::Outcome::Running;
    QObject::connect(&run, &ScriptExecution::finished, &app, [&](ScriptRunner::Outcome out) {
        outcome = out;
        app.quit();
    });
    say(stdout,
        QStringLiteral("脚本 %1，串口 %2，%3 波特")
            .arg(file, simulated ? QStringLiteral("模拟模块") : portName, QString::number(baud)));
    QTimer::singleShot(0, &run, &ScriptExecution::start);
    app.exec();
    const qint64 elapsed = run.elapsedMs();
    port.close();
    say(stdout, outcomeLine(outcome, run.runner().results()) + QStringLiteral("（%1 ms）").arg(elapsed));

    if (parser.isSet(o.junit)) {
        QSaveFile out(parser.value(o.junit));
        if (!out.open(QIODevice::WriteOnly)
            || out.write(junitXml(QFileInfo(file).fileName(), run.runner().results(), elapsed)) < 0 || !out.commit()) {
            say(stderr, QStringLiteral("无法写入报告 %1：%2").arg(parser.value(o.junit), out.errorString()));
            return 2;
        }
    }
    return outcome == ScriptRunner::Outcome::Passed ? 0 : 1;
}

}  // namespace wn
