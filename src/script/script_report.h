#pragma once
// What a run says: one line per step for a terminal or a list, a text report to save, and JUnit
// XML so CI systems show the steps.
#include <QByteArray>
#include <QList>
#include <QString>

#include "script/runner.h"

namespace wn {

// "✓ 第 3 行 AT+CWMODE=1（12 ms）", and for a failed step its reason and the reply.
QString stepLine(const StepResult& r);
QString reasonLine(const StepResult& r);  // "模块回答“ERROR”｜回复：…" or empty
QString outcomeLine(ScriptRunner::Outcome outcome, const QList<StepResult>& results);

// The whole run as text, one step a line (the report the window saves).
QString textReport(const QString& scriptName, const QList<StepResult>& results, ScriptRunner::Outcome outcome,
                   qint64 elapsedMs);
QByteArray junitXml(const QString& scriptName, const QList<StepResult>& results, qint64 elapsedMs);

}  // namespace wn
