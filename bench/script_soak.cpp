// Script soak: a long run of one command against the simulated module through the real port,
// console and runner, with the process's memory read as it goes. The memory must stay flat once
// the run's bounded history (the last 10,000 results) is full.
//
//   wn7330-script-soak [--steps N] [--command AT+GMR]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "process_figures.h"
#include "script/script_execution.h"
#include "script_rig.h"

using namespace wn;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int steps = bench::intOption(args, "--steps", 20000);
    QString command = QStringLiteral("AT+GMR");
    if (const qsizetype i = args.indexOf(QStringLiteral("--command")); i >= 0 && i + 1 < args.size())
        command = args[i + 1];
    bench::ScriptRig rig;
    if (!rig.start(LineSettings{}, "repeat " + QByteArray::number(steps) + "\n" + command.toUtf8() + "\nend\n"))
        return 2;
    ScriptExecution run(rig.script, *rig.console);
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
