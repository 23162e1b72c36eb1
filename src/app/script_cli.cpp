/*
 * Runs an AT script without a window. wantsScript spots --script in the raw arguments, and
 * addScriptOptions puts the same options on another parser. runScriptCli checks every option,
 * loads the script with the --set values and opens a real port or the simulated module's device.
 * It then drives a ScriptExecution through a Console until it finishes. Each finished step becomes
 * a line on standard output, while boxes and usage problems go to standard error. An optional
 * JUnit report is written at the end. The exit code is 0 for Passed, 1 for any other outcome, and
 * 2 for usage, file, port or report errors.
 */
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

#include "app/script_lines.h"
#include "app/simulated_port.h"
#include "linectl/line_control.h"
#include "console/console.h"
#include "script/script.h"
#include "script/script_execution.h"
#include "script/script_report.h"
#include "serial/port_control.h"

namespace wn {

namespace {

// One set of option definitions used both by runScriptCli and by addScriptOptions, so both parsers
// know the same names. Options built with a fourth argument (baud, databits, parity, stopbits,
// flow) read that default when not given.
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
    QCommandLineOption dataBits{QStringLiteral("databits"), QStringLiteral("脚本串口的数据位：5、6、7 或 8（默认 8）"),
                                QStringLiteral("N"), QStringLiteral("8")};
    QCommandLineOption parity{QStringLiteral("parity"),
                              QStringLiteral("脚本串口的校验：none、odd、even、mark 或 space（默认 none）"),
                              QStringLiteral("P"), QStringLiteral("none")};
    QCommandLineOption stopBits{QStringLiteral("stopbits"), QStringLiteral("脚本串口的停止位：1、1.5 或 2（默认 1）"),
                                QStringLiteral("S"), QStringLiteral("1")};
    QCommandLineOption flow{QStringLiteral("flow"), QStringLiteral("脚本串口的流控：none、rtscts 或 xonxoff（默认 none）"),
                            QStringLiteral("F"), QStringLiteral("none")};
    QCommandLineOption dtr{QStringLiteral("dtr"), QStringLiteral("打开串口后 DTR 的电平：on 或 off（默认不改变）"),
                           QStringLiteral("on|off")};
    QCommandLineOption rts{QStringLiteral("rts"), QStringLiteral("打开串口后 RTS 的电平：on 或 off（默认不改变）"),
                           QStringLiteral("on|off")};
    // Every option but --simulate, which runScriptCli adds on its own.
    QList<QCommandLineOption> all() const { return {script, port, baud, set, junit, dataBits, parity, stopBits, flow, dtr, rts}; }
};

// The line format and start levels from the options; empty when they are fine, else the usage error.
QString lineOptions(const QCommandLineParser& parser, const ScriptOptions& o, LineSettings* settings,
                    std::optional<bool>* dtr, std::optional<bool>* rts)
{
    // Data bits must equal one of the exact strings before toInt runs, so "08" or " 8" is refused
    // rather than read as 8.
    const QString bits = parser.value(o.dataBits);
    static const QStringList bitNames{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
    if (!bitNames.contains(bits))
        return QStringLiteral("数据位应是 5、6、7 或 8：") + bits;
    settings->dataBits = bits.toInt();
    static const QStringList parities{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even"),
                                      QStringLiteral("mark"), QStringLiteral("space")};
    // Parity and flow match case-insensitively, and the list index is cast straight to the enum,
    // so each list's order goes together with its enum's order; e.g. "EVEN" gives index 2.
    const qsizetype parity = parities.indexOf(parser.value(o.parity).toLower());
    if (parity < 0)
        return QStringLiteral("校验应是 none、odd、even、mark 或 space：") + parser.value(o.parity);
    settings->parity = LineSettings::Parity(int(parity));
    static const QStringList stops{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    // Stop bits match exactly; "1.5" gives index 1.
    const qsizetype stop = stops.indexOf(parser.value(o.stopBits));
    if (stop < 0)
        return QStringLiteral("停止位应是 1、1.5 或 2：") + parser.value(o.stopBits);
    settings->stop = LineSettings::Stop(int(stop));
    static const QStringList flows{QStringLiteral("none"), QStringLiteral("rtscts"), QStringLiteral("xonxoff")};
    const qsizetype flow = flows.indexOf(parser.value(o.flow).toLower());
    if (flow < 0)
        return QStringLiteral("流控应是 none、rtscts 或 xonxoff：") + parser.value(o.flow);
    settings->flow = LineSettings::Flow(int(flow));
    // DTR and RTS go through the same check; an option not given leaves its optional empty, and
    // the line is then left as it is after opening.
    const std::pair<const QCommandLineOption*, std::optional<bool>*> levels[] = {{&o.dtr, dtr}, {&o.rts, rts}};
    for (const auto& [option, level] : levels) {
        if (!parser.isSet(*option))
            continue;
        const QString v = parser.value(*option).toLower();
        if (v != QLatin1String("on") && v != QLatin1String("off"))
            return QStringLiteral("--%1 应是 on 或 off：").arg(option->names().first()) + parser.value(*option);
        *level = v == QLatin1String("on");
    }
    // *rts tests whether --rts was given at all, so "--rts off" with rtscts is refused as well as
    // "--rts on".
    if (*rts && settings->flow == LineSettings::Flow::RtsCts)
        return QStringLiteral("--rts 与 --flow rtscts 不能同时给出：RTS 由流控驱动");
    return {};
}

// Writes UTF-8 plus a newline and flushes at once, so step lines show as each step finishes even
// when the stream is piped.
void say(FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// Prints the reason and the synopsis on standard error; the 2 it returns is passed on as the exit
// code.
int usage(const QString& why)
{
    say(stderr, QStringLiteral("wn7330-console: ") + why);
    say(stderr,
        QStringLiteral("用法：wn7330-console --script FILE (--port PATH | --simulate) [--baud N] "
                       "[--databits N] [--parity P] [--stopbits S] [--flow F] [--dtr on|off] [--rts on|off] "
                       "[--set NAME=VALUE]... [--junit REPORT.xml]"));
    return 2;
}

// The console's send and receive logs are dropped in a headless run.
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
        // The isOpen check means a second failure report neither closes again nor emits
        // openChanged(false) a second time.
        if (!port_.isOpen())
            return;
        port_.close();
        emit openChanged(false);
    }

private:
    ISerialPort& port_;
};

}  // namespace

// Reads argv directly without Qt's parser, skipping argv[0]; both "--script FILE" and
// "--script=FILE" count.
bool wantsScript(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--script") == 0 || std::strncmp(argv[i], "--script=", 9) == 0)
            return true;
    return false;
}

void addScriptOptions(QCommandLineParser& parser)
{
    // Built once and reused on every call.
    static const ScriptOptions o;
    for (const QCommandLineOption& option : o.all())
        parser.addOption(option);
}

int runScriptCli(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wn7330-console"));
    QCommandLineParser parser;
    const ScriptOptions o;
    const QCommandLineOption simulate{QStringLiteral("simulate"), QString()};
    for (const QCommandLineOption& option : o.all())
        parser.addOption(option);
    parser.addOption(simulate);
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("多余的参数：") + parser.positionalArguments().join(QLatin1Char(' ')));
    // Giving --script zero times or several times both end here.
    if (parser.values(o.script).size() != 1)
        return usage(QStringLiteral("--script 只能给出一次"));
    const bool simulated = parser.isSet(simulate);
    // Equal means both or neither were given; exactly one is required.
    if (simulated == parser.isSet(o.port))
        return usage(QStringLiteral("请给出 --port PATH 或 --simulate 中的一个"));
    bool baudOk = false;
    // The baud must parse as a positive integer; "abc" or "0" are usage errors.
    const int baud = parser.value(o.baud).toInt(&baudOk);
    if (!baudOk || baud <= 0)
        return usage(QStringLiteral("波特率应是正整数：") + parser.value(o.baud));
    LineSettings settings;
    std::optional<bool> startDtr, startRts;
    if (const QString why = lineOptions(parser, o, &settings, &startDtr, &startRts); !why.isEmpty())
        return usage(why);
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
    // A script that fails to load prints the file name and the error, and exits with 2 without
    // opening any port.
    if (!loadScript(file, values, &script, &error)) {
        say(stderr, file + QStringLiteral("：") + error.toString());
        return 2;
    }

    // Both are built, but the simulated module is started only with --simulate; its device path is
    // then opened through the same real port class as a --port name.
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
    // The baud is set only now, and the whole format is checked together by lineSettingsProblem
    // before the port is opened.
    settings.baud = baud;
    if (const QString problem = lineSettingsProblem(settings); !problem.isEmpty())
        return usage(problem);
    if (!port.open(portName, settings)) {
        const QString why = port.openFailureReason();
        say(stderr,
            QStringLiteral("无法打开串口 %1%2").arg(portName, why.isEmpty() ? QString() : QStringLiteral("：") + why));
        return 2;
    }

    // These objects are declared after the port, so as locals they are destroyed before it.
    HeadlessOwner owner(port);
    StderrDialogs dialogs;
    NullLog sendLog, receiveLog;
    Console console(port, owner, dialogs, sendLog, receiveLog);
    // The lines at the levels asked for, and for the script's dtr, rts, reset, download, baud.
    LineControl lineControl(port, owner);
    // Under RTS/CTS flow the line control is told that RTS belongs to the flow; lineOptions has
    // already refused --rts in that case.
    lineControl.setRtsDrivenByFlow(settings.flow == LineSettings::Flow::RtsCts);
    if (startDtr)
        lineControl.setDtr(*startDtr);
    if (startRts)
        lineControl.setRts(*startRts);
    // The callback captures by reference, so it always reports the name and the settings as they
    // are when it is called, and it always succeeds.
    PortScriptLines scriptLines(lineControl, port, owner, [&](QString* name, LineSettings* now) {
        *name = portName;
        *now = settings;
        return true;
    });
    ScriptExecution run(script, console);
    run.setLines(&scriptLines);
    QObject::connect(&run, &ScriptExecution::stepFinished, [](const StepResult& r) { say(stdout, stepLine(r)); });
    ScriptRunner::Outcome outcome = ScriptRunner::Outcome::Running;
    // The outcome is recorded and the event loop ends; if the loop ended some other way, the
    // outcome would still be Running and the exit code 1.
    QObject::connect(&run, &ScriptExecution::finished, &app, [&](ScriptRunner::Outcome out) {
        outcome = out;
        app.quit();
    });
    say(stdout,
        QStringLiteral("脚本 %1，串口 %2，%3 波特")
            .arg(file, simulated ? QStringLiteral("模拟模块") : portName, QString::number(baud)));
    // The run starts from inside the event loop that app.exec() enters, so its signals are handled
    // by that loop.
    QTimer::singleShot(0, &run, &ScriptExecution::start);
    app.exec();
    // The time is read before the port closes and printed after the summary line in milliseconds.
    const qint64 elapsed = run.elapsedMs();
    port.close();
    say(stdout, outcomeLine(outcome, run.runner().results()) + QStringLiteral("（%1 ms）").arg(elapsed));

    // QSaveFile writes to a temporary file and replaces the target only on commit. If the open,
    // the write or the commit fails, the run exits with 2 even if every step passed. The report is
    // named after the script's file name without its directory.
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
