#pragma once
// What a run says: one line per step for a terminal or a list, a text report to save, and JUnit
// XML so CI systems show the run. Every text a report writes passes through the run's secret
// mask first.
#include <QByteArray>
#include <QList>
#include <QString>

#include "script/runner.h"
#include "script/secret_mask.h"

namespace wn {

// "✓ 第 3 行 AT+CWMODE=1（12 ms，应答 9 ms）" (the command's answer time when known), and for a
// failed step its reason and the reply.
QString stepLine(const StepResult& r, const SecretMask& mask = {});
QString reasonLine(const StepResult& r, const SecretMask& mask = {});
// "    日志：IP 192.168.4.2" for a `log` step, empty for the others.
QString logLine(const StepResult& r, const SecretMask& mask = {});  // "模块回答“ERROR”；回复：…" or empty
// "全部通过：3 步", "失败：第 3 行 AT+X（本步 12 ms）", "已停止"; with the run's own time when
// totalMs >= 0.
QString outcomeLine(ScriptRunner::Outcome outcome, const QList<StepResult>& results, qint64 totalMs = -1);

// A finished (or interrupted) run, as the reports need it.
struct RunRecord {
    QString scriptName;  // the file's name; also the name of the steps before the first case
    const Script* script = nullptr;  // names the steps that did not run; none: they are not named
    QList<StepResult> results;
    ScriptRunner::Outcome outcome = ScriptRunner::Outcome::Running;
    qint64 elapsedMs = 0;
    // Why the run was cut short from outside (a signal): the step it stopped is an error, not a
    // step the user stopped.
    QString interruption;
    QString transcript;  // what was sent and received, as recorded
    SecretMask mask;
};

// The steps of the script that a run ended before reaching (in the file's order, each once).
QList<int> stepsNotRun(const Script& script, const QList<StepResult>& results, ScriptRunner::Outcome outcome);

// The whole run as text, one step a line (the report the window saves).
QString textReport(const RunRecord& run);
// One test case per case of the script: failed, error (interrupted), skipped (not reached) or
// passed; its steps in its <system-out>, the run's transcript in the suite's.
QByteArray junitXml(const RunRecord& run);
// A run that never started (a script that does not parse, a port that does not open): one case
// that is an error naming the reason, so CI shows why.
QByteArray junitErrorXml(const QString& scriptName, const QString& reason);

}  // namespace wn
