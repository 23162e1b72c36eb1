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
        if (u == '\r')
            s += QLatin1String("\\r");
        else if (u == '\n')
            s += QLatin1String("\\n");
        else if (u < 0x20 || u == 0x7f)
            s += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            s += c;
    }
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
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            s += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            s += c;
    }
    return s;
}

}  // namespace

QString reasonLine(const StepResult& r)
{
    if (r.passed())
        return {};
    QString s = r.detail;
    if (r.status != StepResult::Status::Stopped)
        s += QStringLiteral("；回复：") + (r.reply.isEmpty() ? QStringLiteral("（无）") : oneLine(r.reply));
    return s;
}

QString stepLine(const StepResult& r)
{
    QString s = QStringLiteral("%1 第 %2 行 %3（%4 ms）")
                    .arg(r.mark(), QString::number(r.line), r.title, QString::number(r.elapsedMs));
    if (!r.passed())
        s += QStringLiteral(" %1：%2").arg(r.statusText(), reasonLine(r));
    return s;
}

QString outcomeLine(ScriptRunner::Outcome outcome, const QList<StepResult>& results)
{
    switch (outcome) {
    case ScriptRunner::Outcome::Passed:
        return QStringLiteral("全部通过：%1 步").arg(results.size());
    case ScriptRunner::Outcome::Failed:
        return results.isEmpty()
            ? QStringLiteral("失败")
            : QStringLiteral("失败：第 %1 行 %2").arg(QString::number(results.last().line), results.last().title);
    case ScriptRunner::Outcome::Stopped:
        return QStringLiteral("已停止");
    case ScriptRunner::Outcome::Running:
        return QStringLiteral("运行中");
    }
    return {};
}

QString textReport(const QString& scriptName, const QList<StepResult>& results, ScriptRunner::Outcome outcome,
                   qint64 elapsedMs)
{
    QString s = QStringLiteral("脚本：%1\n时间：%2\n用时：%3 ms\n\n")
                    .arg(scriptName, QDateTime::currentDateTime().toString(Qt::ISODate), QString::number(elapsedMs));
    for (const StepResult& r : results)
        s += stepLine(r) + QLatin1Char('\n');
    s += QLatin1Char('\n') + outcomeLine(outcome, results) + QLatin1Char('\n');
    return s;
}

QByteArray junitXml(const QString& scriptName, const QList<StepResult>& results, qint64 elapsedMs)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    int failures = 0;
    for (const StepResult& r : results)
        failures += r.passed() ? 0 : 1;
    const QString seconds = QString::number(double(elapsedMs) / 1000.0, 'f', 3);
    w.writeStartElement(QStringLiteral("testsuites"));
    w.writeAttribute(QStringLiteral("tests"), QString::number(results.size()));
    w.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    w.writeAttribute(QStringLiteral("time"), seconds);
    w.writeStartElement(QStringLiteral("testsuite"));
    w.writeAttribute(QStringLiteral("name"), scriptName);
    w.writeAttribute(QStringLiteral("tests"), QString::number(results.size()));
    w.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    w.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("time"), seconds);
    for (int i = 0; i < results.size(); ++i) {
        const StepResult& r = results[i];
        w.writeStartElement(QStringLiteral("testcase"));
        w.writeAttribute(QStringLiteral("classname"), scriptName);
        // Numbered, so a step repeated by `repeat` stays one case per run of it.
        w.writeAttribute(
            QStringLiteral("name"),
            QStringLiteral("%1. 第 %2 行 %3").arg(QString::number(i + 1), QString::number(r.line), r.title));
        w.writeAttribute(QStringLiteral("time"), QString::number(double(r.elapsedMs) / 1000.0, 'f', 3));
        if (r.status == StepResult::Status::Stopped) {
            w.writeStartElement(QStringLiteral("skipped"));
            w.writeAttribute(QStringLiteral("message"), xmlSafe(r.detail));
            w.writeEndElement();
        } else if (!r.passed()) {
            w.writeStartElement(QStringLiteral("failure"));
            w.writeAttribute(QStringLiteral("message"), xmlSafe(r.statusText() + QStringLiteral("：") + r.detail));
            w.writeAttribute(QStringLiteral("type"),
                             r.status == StepResult::Status::TimedOut ? QStringLiteral("timeout")
                                                                      : QStringLiteral("failure"));
            w.writeCharacters(xmlSafe(r.reply));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

}  // namespace wn
