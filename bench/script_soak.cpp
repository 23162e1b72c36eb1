// Script soak: a long run of one command against the simulated module through the real port,
// console and runner, with the process's memory read as it goes. The memory must stay flat once
// the run's bounded history (the last 10,000 results) is full.
//
//   wn7330-script-soak [--steps N] [--command AT+GMR]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "cli/simulated_port.h"
#include "console/console.h"
#include "platform/serial_port.h"
#include "process_figures.h"
#include "script/script_execution.h"

using namespace wn;

namespace {
class NullLog : public ILog {
public:
    void append(const QString&) override {}
    void clear() override {}
};
class NullDialogs : public IDialogs {
public:
    void message(const QString& t, const QString&, Icon) override { std::fprintf(stderr, "%s\n", qPrintable(t)); }
};
class Owner : public IPortOwner {
public:
    void fail() override {}
};
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int steps = 20000;
    QString command = QStringLiteral("AT+GMR");
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--steps")); i >= 0 && i + 1 < args.size())
        steps = std::max(1, args[i + 1].toInt());
    if (const qsizetype i = args.indexOf(QStringLiteral("--command")); i >= 0 && i + 1 < args.size())
        command = args[i + 1];

    SimulatedPort sim;
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulated module: %s\n", qPrintable(error));
        return 2;
    }
    QtSerialPort port;
    if (!port.open(sim.devicePath(), LineSettings{})) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(port.openFailureReason()));
        return 2;
    }
    Owner owner;
    NullDialogs dialogs;
    NullLog sendLog, receiveLog;
    Console console(port, owner, dialogs, sendLog, receiveLog);
    Script script;
    ScriptError e;
    if (!parseScript("repeat " + QByteArray::number(steps) + "\n" + command.toUtf8() + "\nend\n", {}, &script, &e)) {
        std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 2;
    }
    ScriptExecution run(script, console);
    const int every = std::max(1, steps / 20);
    long firstKb = 0, fullKb = 0, lastKb = 0;
    qint64 done = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&run, &ScriptExecution::stepFinished, [&](const StepResult&) {
        ++done;
        if (done % every != 0)
            return;
        lastKb = bench::statusKb("VmRSS");
        if (firstKb == 0)
            firstKb = lastKb;
        if (fullKb == 0 && done >= 10000)
            fullKb = lastKb;
        std::printf("step %lld  %ld kB  %.1f ms a step\n", static_cast<long long>(done), lastKb,
                    double(clock.elapsed()) / double(done));
        std::fflush(stdout);
    });
    ScriptRunner::Outcome outcome{};
    QObject::connect(&run, &ScriptExecution::finished, [&](ScriptRunner::Outcome o) {
        outcome = o;
        app.quit();
    });
    QTimer::singleShot(0, &run, &ScriptExecution::start);
    app.exec();
    std::printf("%s: %lld steps of %s; memory %ld kB at the first reading, %ld kB when the history was full, "
                "%ld kB at the end\n",
                outcome == ScriptRunner::Outcome::Passed ? "passed" : "FAILED", static_cast<long long>(done),
                qPrintable(command), firstKb, fullKb, lastKb);
    return outcome == ScriptRunner::Outcome::Passed ? 0 : 1;
}
