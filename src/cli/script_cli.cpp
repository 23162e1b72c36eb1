#include "cli/script_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/script_lines.h"
#include "cli/simulated_port.h"
#include "console/console.h"
#include "linectl/line_control.h"
#include "platform/quit_signals.h"
#include "platform/translations.h"
#include "remote/any_port.h"
#include "remote/remote_port.h"
#include "script/script.h"
#include "script/script_execution.h"
#include "script/script_report.h"
#include "script/transcript.h"
#include "serial/line_errors.h"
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
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("脚本使用的串口（COM3、ttyUSB0、设备路径，或远程串口 rfc2217://主机:端口、"
                                           "socket://主机:端口）"),
                            QStringLiteral("PATH")};
    QCommandLineOption baud{QStringLiteral("baud"), QStringLiteral("脚本串口的波特率（默认 115200）"),
                            QStringLiteral("N"), QStringLiteral("115200")};
    QCommandLineOption set{QStringLiteral("set"),
                           QStringLiteral("脚本变量 ${NAME} 的值，优先于脚本中的 set（可多次给出）"),
                           QStringLiteral("NAME=VALUE")};
    QCommandLineOption junit{
        QStringLiteral("junit"),
        QStringLiteral("把脚本的结果写成 JUnit XML 报告（文件名以 .xml 结尾；已有的须是普通文件）"),
        QStringLiteral("REPORT.xml")};
    QCommandLineOption dataBits{QStringLiteral("databits"), QStringLiteral("脚本串口的数据位：5、6、7 或 8（默认 8）"),
                                QStringLiteral("N"), QStringLiteral("8")};
    QCommandLineOption parity{QStringLiteral("parity"),
                              QStringLiteral("脚本串口的校验：none、odd、even、mark 或 space（默认 none）"),
                              QStringLiteral("P"), QStringLiteral("none")};
    QCommandLineOption stopBits{QStringLiteral("stopbits"), QStringLiteral("脚本串口的停止位：1、1.5 或 2（默认 1）"),
                                QStringLiteral("S"), QStringLiteral("1")};
    QCommandLineOption flow{QStringLiteral("flow"),
                            QStringLiteral("脚本串口的流控：none、rtscts 或 xonxoff（默认 none）"), QStringLiteral("F"),
                            QStringLiteral("none")};
    QCommandLineOption dtr{QStringLiteral("dtr"), QStringLiteral("打开串口后 DTR 的电平：on 或 off（默认不改变）"),
                           QStringLiteral("on|off")};
    QCommandLineOption rts{QStringLiteral("rts"), QStringLiteral("打开串口后 RTS 的电平：on 或 off（默认不改变）"),
                           QStringLiteral("on|off")};
    QList<QCommandLineOption> all() const
    {
        return {script, port, baud, set, junit, dataBits, parity, stopBits, flow, dtr, rts};
    }
};

// The line format and start levels from the options; empty when they are fine, else the usage error.
QString lineOptions(const QCommandLineParser& parser, const ScriptOptions& o, LineSettings* settings,
                    std::optional<bool>* dtr, std::optional<bool>* rts)
{
    const QString bits = parser.value(o.dataBits);
    static const QStringList bitNames{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                      QStringLiteral("8")};
    if (!bitNames.contains(bits))
        return QStringLiteral("数据位应是 5、6、7 或 8：") + bits;
    settings->dataBits = bits.toInt();
    static const QStringList parities{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even"),
                                      QStringLiteral("mark"), QStringLiteral("space")};
    const qsizetype parity = parities.indexOf(parser.value(o.parity).toLower());
    if (parity < 0)
        return QStringLiteral("校验应是 none、odd、even、mark 或 space：") + parser.value(o.parity);
    settings->parity = LineSettings::Parity(int(parity));
    static const QStringList stops{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    const qsizetype stop = stops.indexOf(parser.value(o.stopBits));
    if (stop < 0)
        return QStringLiteral("停止位应是 1、1.5 或 2：") + parser.value(o.stopBits);
    settings->stop = LineSettings::Stop(int(stop));
    static const QStringList flows{QStringLiteral("none"), QStringLiteral("rtscts"), QStringLiteral("xonxoff")};
    const qsizetype flow = flows.indexOf(parser.value(o.flow).toLower());
    if (flow < 0)
        return QStringLiteral("流控应是 none、rtscts 或 xonxoff：") + parser.value(o.flow);
    settings->flow = LineSettings::Flow(int(flow));
    const std::pair<const QCommandLineOption*, std::optional<bool>*> levels[] = {{&o.dtr, dtr}, {&o.rts, rts}};
    for (const auto& [option, level] : levels) {
        if (!parser.isSet(*option))
            continue;
        const QString v = parser.value(*option).toLower();
        if (v != QLatin1String("on") && v != QLatin1String("off"))
            return QStringLiteral("--%1 应是 on 或 off：").arg(option->names().first()) + parser.value(*option);
        *level = v == QLatin1String("on");
    }
    if (*rts && settings->flow == LineSettings::Flow::RtsCts)
        return QStringLiteral("--rts 与 --flow rtscts 不能同时给出：RTS 由流控驱动");
    return {};
}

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
                       "[--databits N] [--parity P] [--stopbits S] [--flow F] [--dtr on|off] [--rts on|off] "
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
        lost_ = true;
        reason_ = port_.failureReason();
        port_.close();
        emit openChanged(false);
    }
    // The port failed under the run (not closed by it), and why when the port could tell.
    bool lost() const { return lost_; }
    QString reason() const { return reason_; }

private:
    ISerialPort& port_;
    bool lost_ = false;
    QString reason_;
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
    for (const QCommandLineOption& option : o.all())
        parser.addOption(option);
}

namespace {

// The files a run reads: the script and what it includes. An include is written relative to the
// file that includes it, which a step does not record: each is tried against the folder of
// every file found so far (a wrong guess only ever refuses a report path, never allows one).
QStringList scriptInputs(const QString& file, const Script& script)
{
    QStringList inputs{file};
    QStringList dirs{QFileInfo(file).absolutePath()};
    QStringList names;
    for (const ScriptStep& s : script.steps)
        if (!s.file.isEmpty() && !names.contains(s.file))
            names << s.file;
    for (int round = 0; round <= script_limits::kMaxIncludeDepth; ++round) {
        const qsizetype before = inputs.size();
        for (const QString& name : names) {
            for (qsizetype d = 0; d < dirs.size(); ++d) {
                const QFileInfo fi(QDir(dirs[d]).filePath(name));
                if (fi.isFile() && !inputs.contains(fi.absoluteFilePath())) {
                    inputs << fi.absoluteFilePath();
                    if (!dirs.contains(fi.absolutePath()))
                        dirs << fi.absolutePath();
                }
            }
        }
        if (inputs.size() == before)
            break;
    }
    return inputs;
}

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
    for (const QCommandLineOption& option : o.all())
        parser.addOption(option);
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
    LineSettings settings;
    std::optional<bool> startDtr, startRts;
    if (const QString why = lineOptions(parser, o, &settings, &startDtr, &startRts); !why.isEmpty())
        return notRun(why, true);

    Script script;
    ScriptError error;
    if (!loadScript(file, values, &script, &error))
        return notRun(file + QStringLiteral("：") + error.toString(), false);
    if (parser.isSet(o.junit)) {
        if (const QString why = reportPathProblem(junit, QStringLiteral(".xml"), scriptInputs(file, script));
            !why.isEmpty())
            return usage(QStringLiteral("不能把报告写到 %1：%2").arg(junit, why));
    }

    QtSerialPort localPort;
    RemoteSerialPort remotePort;
    // rfc2217:// and socket:// names reach a port server; every other name a local device.
    AnySerialPort realPort(localPort, remotePort);
    SimulatedPort sim;
    // A pseudo-terminal carries no modem lines: with the simulated module, DTR and RTS reach its
    // board (reset, download mode, the boot banner) as they do from the window.
    SimulatedLinesPort simLines(realPort, sim);
    ISerialPort& port = simulated ? static_cast<ISerialPort&>(simLines) : realPort;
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
    settings.baud = baud;
    if (const QString problem = port.settingsProblem(portName, settings); !problem.isEmpty())
        return notRun(problem, true);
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
    // What the driver lost or received damaged, from the open on (ports that tell).
    LineErrorWatch lineErrors(port, owner);
    QObject::connect(&lineErrors, &LineErrorWatch::firstError, [](const LineErrors& e) {
        say(stdout, QStringLiteral("串口驱动报告数据丢失或出错：") + LineErrorWatch::describe(e));
    });
    // Connected before the run: an answer is recorded before the next command it sets off.
    QObject::connect(&console.receivePipeline(), &ReceivePipeline::bytesReceived,
                     [&transcript](const QByteArray& b) { transcript.receivedBytes(b); });
    // The lines at the levels asked for, and for the script's dtr, rts, reset, download, baud.
    LineControl lineControl(port, owner);
    lineControl.setRtsDrivenByFlow(settings.flow == LineSettings::Flow::RtsCts);
    if (startDtr)
        lineControl.setDtr(*startDtr);
    if (startRts)
        lineControl.setRts(*startRts);
    PortScriptLines scriptLines(lineControl, port, owner, [&](QString* name, LineSettings* now) {
        *name = portName;
        *now = settings;
        return true;
    });
    ScriptExecution run(script, console);
    run.setLines(&scriptLines);
    QObject::connect(&run, &ScriptExecution::stepFinished, [&mask](const StepResult& r) {
        say(stdout, stepLine(r, mask));
        if (const QString log = logLine(r, mask); !log.isEmpty())
            say(stdout, log);
    });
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
    lineErrors.poll();
    if (const LineErrors e = lineErrors.counts(); e.known)
        say(stdout, LineErrorWatch::describe(e));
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
    if (owner.lost() && outcome != ScriptRunner::Outcome::Passed) {
        // The line went away under the run: a port error, with its reason, not a failed check.
        say(stderr,
            QStringLiteral("串口 %1 在运行中断开%2")
                .arg(simulated ? QStringLiteral("模拟模块") : portName,
                     owner.reason().isEmpty() ? QString() : QStringLiteral("：") + owner.reason()));
        code = 2;
    }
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
