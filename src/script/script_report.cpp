/*
 * Builds the reports of a run from a RunRecord: single-step lines, a text report to save, and
 * JUnit XML. stepLine, reasonLine and logLine format one StepResult through the run's mask.
 * textReport lists those lines, then the steps stepsNotRun finds after the last result with
 * notRunReason, then outcomeLine. junitXml groups results and not-run steps into cases with
 * casesOf and settles every verdict in a first pass, so the suite counts can be written before the
 * cases. junitErrorXml writes a fixed one-case error suite for a run that never started.
 */
#include "script/script_report.h"

#include <QDateTime>
#include <QXmlStreamWriter>

namespace wn {

namespace {

// A reply on one line, as the language writes escapes: no line end or control character of
// the module's reaches a terminal or a list as such.
QString oneLine(const QString& text, int max = 300)
{
    QString s;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // CR and LF become two-character escapes; any other C0 control or DEL becomes \x and at
        // least two hex digits, so 0x1b gives \x1b.
        if (u == '\r')
            s += QLatin1String("\\r");
        else if (u == '\n')
            s += QLatin1String("\\n");
        else if (u < 0x20 || u == 0x7f)
            s += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            s += c;
    }
    // The cut comes after escaping and keeps the last max characters: with max 300, a
    // 500-character escaped reply becomes … followed by its characters 200 to 499.
    if (s.size() > max)
        s = QStringLiteral("…") + s.right(max);
    return s;
}

// XML 1.0 cannot carry most control characters; a module's boot noise has them.
QString xmlSafe(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Tab, LF and CR pass as XML allows them; other C0 controls and U+FFFE and U+FFFF are
        // written as escapes, the latter as four hex digits because the field width is only a
        // minimum.
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            s += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            s += c;
    }
    return s;
}

bool runnable(const ScriptStep& s)
{
    // Repeat markers shape the script but are not steps, so they are never counted or listed as
    // not run.
    return s.kind != ScriptStep::Kind::RepeatBegin && s.kind != ScriptStep::Kind::RepeatEnd;
}

// "第 3 行", or "wifi.at 第 3 行" for a step of an included file.
QString where(const QString& file, int line)
{
    const QString l = QStringLiteral("第 %1 行").arg(line);
    return file.isEmpty() ? l : file + QLatin1Char(' ') + l;
}

QString stepName(const ScriptStep& s)
{
    return where(s.file, s.line) + QLatin1Char(' ') + s.title;
}

// The case a step belongs to: the steps before the first `case` belong to the file.
QString caseOf(const RunRecord& run, int index)
{
    // Without a script, with an index out of range, or for a step before any case, the script's
    // name is used.
    if (run.script && index >= 0 && index < run.script->steps.size() && !run.script->steps[index].caseName.isEmpty())
        return run.script->steps[index].caseName;
    return run.scriptName;
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

// Why the steps after the end did not run.
QString notRunReason(const RunRecord& run)
{
    // An outside interruption is named first, then a user stop; otherwise the last result is the
    // step the run ended on, named as the one that did not pass.
    if (!run.interruption.isEmpty())
        return QStringLiteral("未运行：") + run.interruption;
    if (run.outcome == ScriptRunner::Outcome::Stopped)
        return QStringLiteral("未运行：运行被停止");
    if (!run.results.isEmpty())
        return QStringLiteral("未运行：%1 %2 没有通过")
            .arg(where(run.results.last().file, run.results.last().line), run.results.last().title);
    return QStringLiteral("未运行");
}

// One JUnit test case: the results it ran, in order, then the script indices of its steps that did
// not run.
struct CaseRecord {
    QString name;
    QList<const StepResult*> results;
    QList<int> notRun;  // steps of the script
};

QList<CaseRecord> casesOf(const RunRecord& run)
{
    QList<CaseRecord> cases;
    for (const StepResult& r : run.results) {
        const QString name = r.caseName.isEmpty() ? run.scriptName : r.caseName;
        // Consecutive results with the same case name share one record, and results without a case
        // name take the script's name, so a case name that recurs after another case opens a
        // second record.
        if (cases.isEmpty() || cases.last().name != name || !cases.last().notRun.isEmpty())
            cases.append({name, {}, {}});
        cases.last().results.append(&r);
    }
    if (run.script) {
        for (int i : stepsNotRun(*run.script, run.results, run.outcome)) {
            const QString name = caseOf(run, i);
            // A not-run step joins the last record when the names match. For example, case A has
            // results up to step 4, steps 5 and 6 belong to A and step 7 to B: A keeps its results
            // with notRun {5, 6}, then B gets notRun {7}.
            if (cases.isEmpty() || cases.last().name != name)
                cases.append({name, {}, {}});
            cases.last().notRun.append(i);
        }
    }
    // A run with neither results nor not-run steps still yields one case, named after the script.
    if (cases.isEmpty())
        cases.append({run.scriptName, {}, {}});
    return cases;
}

}  // namespace

QString reasonLine(const StepResult& r, const SecretMask& mask)
{
    if (r.passed())
        return {};
    // Empty for a passed step. The reply is masked before oneLine escapes it, so an escaped line
    // break cannot split a secret away from its match; a stopped step gets no reply part.
    QString s = mask.apply(r.detail);
    if (r.status != StepResult::Status::Stopped)
        s += QStringLiteral("；回复：") + (r.reply.isEmpty() ? QStringLiteral("（无）") : oneLine(mask.apply(r.reply)));
    return s;
}

QString logLine(const StepResult& r, const SecretMask& mask)
{
    // A log keeps up to 4000 characters, where a reply keeps 300.
    return r.log.isEmpty() ? QString() : QStringLiteral("    日志：") + oneLine(mask.apply(r.log), 4000);
}

QString stepLine(const StepResult& r, const SecretMask& mask)
{
    // For example, 12 ms elapsed, answer 9 ms and one attempt give （12 ms，应答 9 ms）. A negative
    // answerMs or a single attempt adds nothing.
    QString s = QStringLiteral("%1 %2 %3（%4 ms%5%6）")
                    .arg(r.mark(), where(r.file, r.line), mask.apply(r.title), QString::number(r.elapsedMs),
                         r.answerMs >= 0 ? QStringLiteral("，应答 %1 ms").arg(r.answerMs) : QString(),
                         r.attempts > 1 ? QStringLiteral("，试了 %1 次").arg(r.attempts) : QString());
    // Only a step that did not pass gets its status text and its reasonLine.
    if (!r.passed())
        s += QStringLiteral(" %1：%2").arg(r.statusText(), reasonLine(r, mask));
    return s;
}

QString outcomeLine(ScriptRunner::Outcome outcome, const QList<StepResult>& results, qint64 totalMs)
{
    // With the default totalMs of -1, every form below leaves out the run's time.
    const QString total = totalMs >= 0 ? QStringLiteral("全程 %1 ms").arg(totalMs) : QString();
    switch (outcome) {
    case ScriptRunner::Outcome::Passed:
        return QStringLiteral("全部通过：%1 步").arg(results.size())
            + (total.isEmpty() ? QString() : QStringLiteral("（%1）").arg(total));
    case ScriptRunner::Outcome::Failed: {
        // A failed run with no step results has no step to name.
        if (results.isEmpty())
            return QStringLiteral("失败") + (total.isEmpty() ? QString() : QStringLiteral("（%1）").arg(total));
        // The failed step's own time: the run's would hide a step that failed at once.
        const StepResult& r = results.last();
        return QStringLiteral("失败：%1 %2（本步 %3 ms%4）")
            .arg(where(r.file, r.line), r.title, QString::number(r.elapsedMs),
                 total.isEmpty() ? QString() : QStringLiteral("，") + total);
    }
    case ScriptRunner::Outcome::Stopped:
        return QStringLiteral("已停止") + (total.isEmpty() ? QString() : QStringLiteral("（%1）").arg(total));
    case ScriptRunner::Outcome::Running:
        return QStringLiteral("运行中");
    }
    // Reached only for an outcome value the switch does not list.
    return {};
}

QList<int> stepsNotRun(const Script& script, const QList<StepResult>& results, ScriptRunner::Outcome outcome)
{
    QList<int> out;
    // A passed run reached every step, so nothing is listed.
    if (outcome == ScriptRunner::Outcome::Passed)
        return out;
    // Every step up to the last result's index counts as reached. For example, a last index of 4
    // in a 7-step script whose step 6 is a RepeatEnd gives {5}.
    const int from = results.isEmpty() ? 0 : results.last().index + 1;
    for (int i = from; i < script.steps.size(); ++i)
        if (runnable(script.steps[i]))
            out.append(i);
    return out;
}

QString textReport(const RunRecord& run)
{
    const SecretMask& m = run.mask;
    // The time shown is when the report is written, not when the run began.
    QString s =
        QStringLiteral("脚本：%1\n时间：%2\n用时：%3 ms\n\n")
            .arg(run.scriptName, QDateTime::currentDateTime().toString(Qt::ISODate), QString::number(run.elapsedMs));
    for (const StepResult& r : run.results) {
        s += stepLine(r, m) + QLatin1Char('\n');
        if (const QString log = logLine(r, m); !log.isEmpty())
            s += log + QLatin1Char('\n');
    }
    if (run.script) {
        const QList<int> rest = stepsNotRun(*run.script, run.results, run.outcome);
        if (!rest.isEmpty())
            s += QLatin1Char('\n') + notRunReason(run) + QStringLiteral("：\n");
        for (int i : rest)
            s += QStringLiteral("- ") + stepName(run.script->steps[i]) + QLatin1Char('\n');
    }
    // No total is passed because the header already gives the run's time; the line is masked here
    // because outcomeLine writes the failed step's title as it is.
    s += QLatin1Char('\n') + m.apply(outcomeLine(run.outcome, run.results)) + QLatin1Char('\n');
    return s;
}

QByteArray junitXml(const RunRecord& run)
{
    const SecretMask& m = run.mask;
    // A first pass settles every case's verdict and the totals, because both suite elements carry
    // the counts as attributes ahead of the cases.
    const QList<CaseRecord> cases = casesOf(run);
    enum class Verdict { Passed, Failed, Error, Skipped };
    QList<Verdict> verdicts;
    int failures = 0, errors = 0, skipped = 0;
    for (const CaseRecord& c : cases) {
        // A case with no results starts as Skipped. Passed results leave the verdict alone, so the
        // last result that did not pass decides between Failed and Error.
        Verdict v = c.results.isEmpty() ? Verdict::Skipped : Verdict::Passed;
        for (const StepResult* r : c.results) {
            if (r->status == StepResult::Status::Stopped)
                v = Verdict::Error;
            else if (!r->passed())
                v = Verdict::Failed;
        }
        // A run that ended before its first step (interrupted at once): an error, not a pass.
        if (v == Verdict::Skipped && run.results.isEmpty() && &c == &cases.first()
            && run.outcome != ScriptRunner::Outcome::Passed)
            v = Verdict::Error;
        // Each bool adds 0 or 1 to its count.
        failures += v == Verdict::Failed;
        errors += v == Verdict::Error;
        skipped += v == Verdict::Skipped;
        verdicts.append(v);
    }

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // Writes the same totals on testsuites and on testsuite.
    const auto counts = [&] {
        w.writeAttribute(QStringLiteral("tests"), QString::number(cases.size()));
        w.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        w.writeAttribute(QStringLiteral("errors"), QString::number(errors));
        w.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
        w.writeAttribute(QStringLiteral("time"), seconds(run.elapsedMs));
    };
    w.writeStartElement(QStringLiteral("testsuites"));
    counts();
    w.writeStartElement(QStringLiteral("testsuite"));
    w.writeAttribute(QStringLiteral("name"), xmlSafe(run.scriptName));
    counts();
    for (int ci = 0; ci < cases.size(); ++ci) {
        const CaseRecord& c = cases[ci];
        qint64 ms = 0;
        QString steps;
        // The first result that did not pass: the step a failure or error message names.
        const StepResult* bad = nullptr;
        for (const StepResult* r : c.results) {
            // A case's time is the sum of its steps' elapsed times, not the run's.
            ms += r->elapsedMs;
            steps += stepLine(*r, m) + QLatin1Char('\n');
            if (const QString log = logLine(*r, m); !log.isEmpty())
                steps += log + QLatin1Char('\n');
            if (!r->passed() && !bad)
                bad = r;
        }
        // The not-run list goes into the system-out of the case the steps belong to, after the
        // steps it did run.
        if (!c.notRun.isEmpty() && run.script) {
            steps += notRunReason(run) + QStringLiteral("：\n");
            for (int i : c.notRun)
                steps += QStringLiteral("- ") + stepName(run.script->steps[i]) + QLatin1Char('\n');
        }
        w.writeStartElement(QStringLiteral("testcase"));
        w.writeAttribute(QStringLiteral("classname"), xmlSafe(run.scriptName));
        w.writeAttribute(QStringLiteral("name"), xmlSafe(c.name));
        w.writeAttribute(QStringLiteral("time"), seconds(ms));
        switch (verdicts[ci]) {
        case Verdict::Passed:
            break;
        // Failed is set only by a result that did not pass, so bad is set here.
        case Verdict::Failed:
            w.writeStartElement(QStringLiteral("failure"));
            w.writeAttribute(QStringLiteral("message"),
                             xmlSafe(QStringLiteral("%1 %2 %3：%4（本步 %5 ms）")
                                         .arg(where(bad->file, bad->line), m.apply(bad->title), bad->statusText(),
                                              m.apply(bad->detail), QString::number(bad->elapsedMs))));
            w.writeAttribute(QStringLiteral("type"),
                             bad->status == StepResult::Status::TimedOut ? QStringLiteral("timeout")
                                                                         : QStringLiteral("failure"));
            w.writeCharacters(xmlSafe(QStringLiteral("回复：\n") + m.apply(bad->reply)));
            w.writeEndElement();
            break;
        // With no result that failed, as in a run interrupted before its first step, the message
        // is just the reason.
        case Verdict::Error: {
            const QString why = run.interruption.isEmpty() ? QStringLiteral("运行被停止") : run.interruption;
            w.writeStartElement(QStringLiteral("error"));
            w.writeAttribute(QStringLiteral("message"),
                             xmlSafe(bad ? QStringLiteral("%1：%2 %3（本步 %4 ms）")
                                               .arg(why, where(bad->file, bad->line), m.apply(bad->title),
                                                    QString::number(bad->elapsedMs))
                                         : why));
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("interrupted"));
            w.writeEndElement();
            break;
        }
        case Verdict::Skipped:
            w.writeStartElement(QStringLiteral("skipped"));
            // Masked because the reason can name a failed step's title.
            w.writeAttribute(QStringLiteral("message"), xmlSafe(m.apply(notRunReason(run))));
            w.writeEndElement();
            break;
        }
        if (!steps.isEmpty())
            w.writeTextElement(QStringLiteral("system-out"), xmlSafe(steps));
        w.writeEndElement();
    }
    // The transcript goes into the suite's own system-out, after the last test case.
    if (!run.transcript.isEmpty())
        w.writeTextElement(QStringLiteral("system-out"), xmlSafe(m.apply(run.transcript)));
    // Closes testsuite, then testsuites.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray junitErrorXml(const QString& scriptName, const QString& reason)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // Both suite elements get the same fixed counts of one test and one error; only testsuite gets
    // a name.
    for (const QString& element : {QStringLiteral("testsuites"), QStringLiteral("testsuite")}) {
        w.writeStartElement(element);
        if (element == QLatin1String("testsuite"))
            w.writeAttribute(QStringLiteral("name"), xmlSafe(scriptName));
        w.writeAttribute(QStringLiteral("tests"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("failures"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("errors"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("skipped"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("time"), QStringLiteral("0.000"));
    }
    w.writeStartElement(QStringLiteral("testcase"));
    w.writeAttribute(QStringLiteral("classname"), xmlSafe(scriptName));
    w.writeAttribute(QStringLiteral("name"), xmlSafe(scriptName));
    w.writeAttribute(QStringLiteral("time"), QStringLiteral("0.000"));
    w.writeStartElement(QStringLiteral("error"));
    w.writeAttribute(QStringLiteral("message"), xmlSafe(reason));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("not-run"));
    w.writeEndElement();
    w.writeEndElement();
    // Closes testcase, testsuite and testsuites in that order.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

}  // namespace wn
