// Script-runner benchmark: a 1,000-step script (AT, answered OK) against the simulated module
// served on a pseudo-terminal at 921,600 baud, through the real port, console and runner.
//
// Per step it reports the overhead beyond the module's answer: the step's time minus the time
// from the command's write to the arrival of the answer's last byte (what the module and the
// line take). The rest is the runner's: reading, matching, finishing the step and writing the
// next command. Target: under 1 ms a step.
//
//   wn7330-script-bench [--steps N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "script/script_execution.h"
#include "script_rig.h"
#include "sim/module.h"

using namespace wn;

namespace {
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int steps = bench::intOption(app.arguments(), "--steps", 1000);
    bench::ScriptRig rig;
    LineSettings settings;
    settings.baud = 921600;
    if (!rig.start(settings, "ATE0\nrepeat " + QByteArray::number(steps) + "\n  AT\nend\n"))
        return 2;
    Console& console = *rig.console;
    QElapsedTimer clock;
    clock.start();
    // Time of the last arrival during the current step, in microseconds of the bench's clock:
    // taken before the runner sees the arrival (connected first).
    qint64 lastArrivalUs = 0, stepStartUs = 0;
    std::vector<double> overheadMs, stepMs;
    QObject::connect(&console.receivePipeline(), &ReceivePipeline::bytesReceived,
                     [&](const QByteArray&) { lastArrivalUs = clock.nsecsElapsed() / 1000; });
    ScriptExecution run(rig.script, console);
    QObject::connect(&run, &ScriptExecution::stepStarted, [&](int) { stepStartUs = clock.nsecsElapsed() / 1000; });
    QObject::connect(&run, &ScriptExecution::stepFinished, [&](const StepResult& r) {
        const qint64 endUs = clock.nsecsElapsed() / 1000;
        if (!r.passed())
            std::fprintf(stderr, "line %d: %s\n", r.line, qPrintable(r.detail));
        if (r.line == 1)
            return;  // ATE0: the echo goes off
        // The answer's time is write to last arrival; what follows it in the step is ours
        // (the next step's write follows in the same turn of the loop).
        stepMs.push_back(double(endUs - stepStartUs) / 1000.0);
        overheadMs.push_back(double(endUs - lastArrivalUs) / 1000.0);
    });
    ScriptRunner::Outcome outcome{};
    qint64 totalMs = 0;
    QObject::connect(&run, &ScriptExecution::finished, [&](ScriptRunner::Outcome o) {
        outcome = o;
        totalMs = clock.elapsed();
        app.quit();
    });
    QTimer::singleShot(0, &run, &ScriptExecution::start);
    app.exec();
    if (outcome != ScriptRunner::Outcome::Passed) {
        std::fprintf(stderr, "the run did not pass\n");
        return 1;
    }
    // The module's own answer time to AT with the echo off: when its last piece falls due.
    SimModule module;
    module.feed("ATE0\r\n", 0);
    module.takeOutput(100000);
    module.feed("AT\r\n", 200000);
    qint64 lastDue = 200000;
    for (qint64 due = module.nextDueMs(); due >= 0; due = module.nextDueMs()) {
        lastDue = due;
        module.takeOutput(due);
    }
    const double answerMs = double(lastDue - 200000);
    std::vector<double> beyond = overheadMs, beyondNominal;
    for (double t : stepMs)
        beyondNominal.push_back(t - answerMs);
    std::printf("steps: %zu AT/OK at 921600 baud, total %lld ms, %.3f ms a step\n", stepMs.size(),
                static_cast<long long>(totalMs), double(totalMs) / double(std::max<size_t>(1, stepMs.size())));
    std::printf("step time (write to step end), ms: median %.3f  p99 %.3f  max %.3f\n", percentile(stepMs, 0.5),
                percentile(stepMs, 0.99), percentile(stepMs, 1.0));
    std::printf(
        "overhead beyond the answer (last byte in to step end), ms: median %.3f  p99 %.3f  max %.3f  (target < 1)\n",
        percentile(beyond, 0.5), percentile(beyond, 0.99), percentile(beyond, 1.0));
    std::printf("module's answer time to AT: %.0f ms; step time beyond it (pty and event loop included), ms: "
                "median %.3f  p99 %.3f  max %.3f\n",
                answerMs, percentile(beyondNominal, 0.5), percentile(beyondNominal, 0.99),
                percentile(beyondNominal, 1.0));
    return percentile(beyond, 0.99) < 1.0 ? 0 : 1;
}
