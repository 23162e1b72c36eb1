// Script-window benchmark: a 1,000-step script (AT, answered OK) run from the AT-script window
// against the simulated module on a pseudo-terminal, through the real port, the console with
// its two logs, the runner and the window's step list, progress bar and clock.
//
// Per step it reports the time from one step's end to the next one's beyond the module's own
// answer time: what the window, the logs, the runner and the pty add. Target: under 2 ms a
// step, and no growth from the first steps to the last (the two halves are reported apart).
//
//   QT_QPA_PLATFORM=offscreen wn7330-script-window-bench [--steps N]
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "cli/simulated_port.h"
#include "console/console.h"
#include "form/names.h"
#include "sim/module.h"
#include "views/script_tools.h"
#include "views/script_window.h"
#include "window_fixture.h"

using namespace wn;

namespace {
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The module's own answer time to AT with the echo on: when its last piece falls due.
double moduleAnswerMs()
{
    SimModule module;
    module.feed("AT\r\n", 200000);
    qint64 lastDue = 200000;
    for (qint64 due = module.nextDueMs(); due >= 0; due = module.nextDueMs()) {
        lastDue = due;
        module.takeOutput(due);
    }
    return double(lastDue - 200000);
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int steps = 1000;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--steps")); i >= 0 && i + 1 < args.size())
        steps = std::max(2, args[i + 1].toInt());

    SimulatedPort sim;
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulated module: %s\n", qPrintable(error));
        return 2;
    }
    test::FakePortEnumerator none;
    ExtraPortEnumerator withSim(none, sim.record());
    test::RealPortWindow rw({}, &withSim);
    rw.window->show();
    rw.window->form().get<QAbstractButton>(ui::Command1)->click();
    if (!rw.port.isOpen()) {
        std::fprintf(stderr, "the simulated module's port did not open\n");
        return 2;
    }
    ScriptWindow* sw = rw.window->findChild<ScriptTools*>(QStringLiteral("ScriptTools"))->scriptWindow();
    sw->findChild<QPlainTextEdit*>(QStringLiteral("scriptEditor"))
        ->setPlainText(QStringLiteral("repeat %1\n  AT\nend\n").arg(steps));

    QElapsedTimer clock;
    clock.start();
    std::vector<double> periods;
    qint64 lastEndUs = -1;
    ScriptRunner::Outcome outcome{};
    qint64 totalMs = 0;
    QObject::connect(sw, &ScriptWindow::finished, [&](ScriptRunner::Outcome o) {
        outcome = o;
        totalMs = clock.elapsed();
        app.quit();
    });
    if (!sw->run()) {
        std::fprintf(stderr, "the script did not start\n");
        return 2;
    }
    QObject::connect(sw->findChild<ScriptExecution*>(), &ScriptExecution::stepFinished, [&] {
        const qint64 nowUs = clock.nsecsElapsed() / 1000;
        if (lastEndUs >= 0)
            periods.push_back(double(nowUs - lastEndUs) / 1000.0);
        lastEndUs = nowUs;
    });
    app.exec();
    if (outcome != ScriptRunner::Outcome::Passed) {
        std::fprintf(stderr, "the run did not pass:\n%s\n", qPrintable(sw->report()));
        return 1;
    }
    const double answerMs = moduleAnswerMs();
    std::vector<double> beyond, first, last;
    for (size_t i = 0; i < periods.size(); ++i) {
        const double b = periods[i] - answerMs;
        beyond.push_back(b);
        (i < periods.size() / 2 ? first : last).push_back(b);
    }
    std::printf("steps: %d AT/OK in the window, total %lld ms, %.3f ms a step; module's answer time %.0f ms\n", steps,
                static_cast<long long>(totalMs), double(totalMs) / steps, answerMs);
    std::printf("step time beyond the answer, ms: median %.3f  p99 %.3f  max %.3f  (target < 2)\n",
                percentile(beyond, 0.5), percentile(beyond, 0.99), percentile(beyond, 1.0));
    std::printf("first half median %.3f, second half median %.3f\n", percentile(first, 0.5), percentile(last, 0.5));
    return percentile(beyond, 0.5) < 2.0 ? 0 : 1;
}
