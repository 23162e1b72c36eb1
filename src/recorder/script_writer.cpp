// A recorded session into script lines: each send a step with the expectation its answer
// supports, the fields that differ from run to run as patterns with captures, passwords as
// ${PASS}, and the asynchronous lines the user waited for as waits of their own.
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "answers/answer_lines.h"
#include "answers/answer_notes.h"
#include "platform/code_page.h"
#include "recorder/session_recording.h"

namespace wn {

namespace {

constexpr int kDefaultTimeoutMs = 2000;  // what a step waits when the script does not say
constexpr int kStatementWidth = 24;  // where `expect` starts, as the example scripts align it
constexpr qint64 kMaxWaitMs = 10000;
constexpr qint64 kMinWaitMs = 200;

struct Line {
    QString text;  // trimmed, never empty
    qint64 atMs = 0;
};

struct Step {
    const RecordedEvent* event = nullptr;
    QList<Line> lines;
    bool prompt = false;  // the answer ended in the send prompt "> "
    qint64 promptAt = 0;
    qint64 nextAt = -1;  // when the next send or pulse came; -1: the last step
};

bool isFinal(const QString& line)
{
    return line == QLatin1String("OK") || line == QLatin1String("SEND OK") || line == QLatin1String("ERROR")
        || line == QLatin1String("FAIL") || line == QLatin1String("SEND FAIL")
        || line.startsWith(QLatin1String("busy "));
}

bool isRefusal(const QString& line)
{
    return isFinal(line) && line != QLatin1String("OK") && line != QLatin1String("SEND OK");
}

// A status line the module sends on its own or as the distinctive part of an answer (WIFI GOT IP,
// 0,CONNECT, ready): one the table of known lines explains and that is no final line.
bool isStatus(const QString& line)
{
    // Not the count of data taken ("Recv 5 bytes"), which only precedes the send's own answer, nor
    // the answers to queries, which the command's own line covers.
    return !isFinal(line) && !line.startsWith(QLatin1String("+CWJAP:")) && !line.startsWith(QLatin1String("STATUS:"))
        && !line.startsWith(QLatin1String("Recv ")) && line != QLatin1String("no change")
        && explainAnswer(line) != nullptr;
}

// The fields of an answer that differ from one run to the next.
enum class Field { Ip, Mac, Clock, Number };

struct FieldHit {
    Field kind;
    qsizetype start;
    qsizetype length;
};

const QRegularExpression& ipPattern()
{
    static const QRegularExpression re(QStringLiteral("(?<![\\d.])\\d{1,3}(?:\\.\\d{1,3}){3}(?![\\d.])"));
    return re;
}

const QRegularExpression& macPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![0-9A-Fa-f:])[0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5}(?![0-9A-Fa-f:])"));
    return re;
}

QList<FieldHit> fieldsOf(const QString& line)
{
    QList<FieldHit> hits;
    auto add = [&](const QRegularExpression& re, Field kind) {
        for (auto it = re.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            bool overlaps = false;
            for (const FieldHit& h : hits)
                overlaps = overlaps || (m.capturedStart() < h.start + h.length && h.start < m.capturedEnd());
            // An unset address says something (not joined), and is no field.
            if (!overlaps && !(kind == Field::Ip && m.captured() == QLatin1String("0.0.0.0")))
                hits.append({kind, m.capturedStart(), m.capturedLength()});
        }
    };
    add(ipPattern(), Field::Ip);
    add(macPattern(), Field::Mac);
    static const QRegularExpression clock(QStringLiteral("(?<!\\d)\\d{1,2}:\\d{2}:\\d{2}(?!\\d)"));
    add(clock, Field::Clock);
    // A signal strength (negative, in dBm) and a ping's round trip differ from run to run.
    static const QRegularExpression rssi(QStringLiteral("(?<=,|:|\\()-\\d+(?!\\d)"));
    add(rssi, Field::Number);
    // The link a module with several links gave a connection.
    static const QRegularExpression link(QStringLiteral("^\\d(?=,(?:CONNECT|CLOSED|CONNECT FAIL)$)"));
    add(link, Field::Number);
    if (line.startsWith(QLatin1String("+PING:"))) {
        static const QRegularExpression ms(QStringLiteral("(?<=\\+PING:)\\d+"));
        add(ms, Field::Number);
    }
    std::sort(hits.begin(), hits.end(), [](const FieldHit& a, const FieldHit& b) { return a.start < b.start; });
    return hits;
}

QString fieldPattern(Field kind)
{
    switch (kind) {
    case Field::Ip:
        return QStringLiteral("\\d+\\.\\d+\\.\\d+\\.\\d+");
    case Field::Mac:
        return QStringLiteral("[0-9A-Fa-f:]{17}");
    case Field::Clock:
        return QStringLiteral("\\d+:\\d+:\\d+");
    case Field::Number:
        return QStringLiteral("-?\\d+");
    }
    return {};
}

// A literal inside /…/: the pattern's own characters escaped, and the slash that ends it.
QString regexLiteral(const QString& text)
{
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}/");
    QString out;
    for (QChar c : text) {
        if (special.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// The inside of "…" in a script: what its reader turns back into `text` (no ${NAME} in it).
QString quotedText(const QString& text, bool bytes = false)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\' || u == '$')
            out += QLatin1Char('\\') + c;
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7f || (bytes && u > 0x7f))
            out += QStringLiteral("\\x%1")
                       .arg(int(u), 2, 16, QLatin1Char('0'))
                       .toUpper()
                       .replace(QLatin1Char('X'), QLatin1Char('x'));
        else
            out += c;
    }
    return out;
}

QString duration(qint64 ms)
{
    if (ms % 1000 == 0)
        return QStringLiteral("%1s").arg(ms / 1000);
    return QStringLiteral("%1ms").arg(ms);
}

// Room for an answer that took `elapsedMs` when recorded: twice that, in whole seconds; none
// (the script's default) while that fits in it.
QString timeoutFor(qint64 elapsedMs)
{
    if (elapsedMs * 2 <= kDefaultTimeoutMs)
        return {};
    const qint64 seconds = qMax<qint64>(3, (elapsedMs * 2 + 999) / 1000);
    return QStringLiteral(" timeout ") + duration(seconds * 1000);
}

class Writer {
public:
    QString write(const QList<RecordedEvent>& events, const QString& heading);

private:
    QList<Step> cut(const QList<RecordedEvent>& events);
    void writeSend(const Step& step);
    void writeLine(const Step& step);
    // The lines that came after the answer's end: the last status line among them, which the
    // user waited for, becomes a wait of its own.
    void writeWait(const QList<Line>& after, qint64 fromMs);
    // `line` as an expectation: text, or a pattern with the varying fields (the first IP or MAC
    // address captured).
    QString expectation(const QString& line);
    QString secretName(const QString& value);
    // Values captured earlier that appear in a sent text become ${NAME}.
    QString withCaptures(const QString& text, bool quoted) const;
    bool hasSecret(const QString& line) const;
    void put(const QString& statement, const QString& clauses, const QString& comment = {});

    QStringList out_;
    QList<QPair<QString, QString>> secrets_;  // value, name
    QList<QPair<QString, QString>> captures_;  // value, name (in the order captured)
    int captureCounts_[2] = {0, 0};  // IP, MAC names given
};

QList<Step> Writer::cut(const QList<RecordedEvent>& events)
{
    QList<Step> steps;
    qint64 now = 0;
    AnswerLines lines({[&](const QByteArray& raw) {
                           if (steps.isEmpty())
                               return;
                           QString text = decodeText(raw).trimmed();
                           // The send prompt's remnant before what follows the data.
                           while (text.startsWith(QLatin1Char('>')))
                               text = text.mid(1).trimmed();
                           if (!text.isEmpty())
                               steps.last().lines.append({text, now});
                       },
                       [](int, qint64) {}});
    for (const RecordedEvent& e : events) {
        now = e.atMs;
        if (e.kind == RecordedEvent::Kind::Received) {
            if (steps.isEmpty())
                continue;
            lines.take(e.bytes);
            const QByteArray tail = e.bytes.trimmed();
            if (tail.endsWith('>')) {
                steps.last().prompt = true;
                steps.last().promptAt = e.atMs;
            } else if (!tail.isEmpty()) {
                steps.last().prompt = false;
            }
            continue;
        }
        if (!steps.isEmpty())
            steps.last().nextAt = e.atMs;
        Step s;
        s.event = &e;
        steps.append(s);
    }
    return steps;
}

QString Writer::secretName(const QString& value)
{
    for (const auto& [v, name] : secrets_) {
        if (v == value)
            return name;
    }
    const QString name =
        secrets_.isEmpty() ? QStringLiteral("PASS") : QStringLiteral("PASS%1").arg(secrets_.size() + 1);
    secrets_.append({value, name});
    return name;
}

bool Writer::hasSecret(const QString& line) const
{
    for (const auto& [v, name] : secrets_) {
        Q_UNUSED(name);
        if (!v.isEmpty() && line.contains(v))
            return true;
    }
    return false;
}

QString Writer::withCaptures(const QString& text, bool quoted) const
{
    QString out = text;
    for (const auto& [value, name] : captures_) {
        const QString ref = QStringLiteral("${") + name + QLatin1Char('}');
        const QString escaped = quoted ? quotedText(value) : value;
        // Only the whole value: 192.168.1.10 is not part of 192.168.1.105.
        const QRegularExpression re(QStringLiteral("(?<![\\w.:])") + QRegularExpression::escape(escaped)
                                    + QStringLiteral("(?![\\w.:])"));
        out.replace(re, ref);
    }
    return out;
}

QString Writer::expectation(const QString& line)
{
    const QList<FieldHit> hits = fieldsOf(line);
    if (hits.isEmpty())
        return QStringLiteral("expect \"") + quotedText(line) + QLatin1Char('"');
    // The first address is captured for later steps; the other fields only have to be there.
    int captured = -1;
    for (int i = 0; i < hits.size() && captured < 0; ++i)
        captured = hits[i].kind == Field::Ip ? i : -1;
    for (int i = 0; i < hits.size() && captured < 0; ++i)
        captured = hits[i].kind == Field::Mac ? i : -1;
    QString pattern;
    qsizetype at = 0;
    for (int i = 0; i < hits.size(); ++i) {
        pattern += regexLiteral(line.mid(at, hits[i].start - at));
        const QString field = fieldPattern(hits[i].kind);
        pattern += i == captured ? QLatin1Char('(') + field + QLatin1Char(')') : field;
        at = hits[i].start + hits[i].length;
    }
    pattern += regexLiteral(line.mid(at));
    QString text = QStringLiteral("expect /") + pattern + QLatin1Char('/');
    if (captured >= 0) {
        const FieldHit& h = hits[captured];
        const QString value = line.mid(h.start, h.length);
        QString name;
        for (const auto& [v, n] : captures_) {
            if (v == value)
                name = n;
        }
        if (name.isEmpty()) {
            int& count = captureCounts_[h.kind == Field::Ip ? 0 : 1];
            const QString base = h.kind == Field::Ip ? QStringLiteral("IP") : QStringLiteral("MAC");
            name = count == 0 ? base : base + QString::number(count + 1);
            ++count;
            captures_.append({value, name});
        }
        text += QStringLiteral(" -> ") + name;
    }
    return text;
}

void Writer::put(const QString& statement, const QString& clauses, const QString& comment)
{
    QString line = statement;
    if (!clauses.isEmpty()) {
        if (line.size() < kStatementWidth - 1)
            line = line.leftJustified(kStatementWidth, QLatin1Char(' '));
        else
            line += QStringLiteral("   ");
        line += clauses;
    }
    if (!comment.isEmpty())
        line += QStringLiteral("   # ") + comment;
    out_.append(line);
}

// Whether `text` can be written as a command statement and read back as exactly itself: the
// statement reader takes a command up to the first blank outside double quotes.
bool fitsCommand(const QString& text)
{
    if (!text.startsWith(QLatin1String("AT"), Qt::CaseInsensitive) || text.contains(QLatin1String("${")))
        return false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isNonCharacter())
            return false;
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted && c == QLatin1Char('\\'))
            ++i;
        else if (!quoted && c.isSpace())
            return false;
    }
    return !quoted;
}

void Writer::writeSend(const Step& step)
{
    const RecordedEvent& e = *step.event;
    // The text as sent, and as the script writes it: passwords by name, captured values by name.
    QString whole;
    QList<RecordedPart> parts = e.parts;
    for (const RecordedPart& p : parts)
        whole += p.text;
    for (const RecordedPart& p : parts) {
        if (p.secret && !p.text.isEmpty())
            secretName(p.text);
    }
    const bool command = !parts.isEmpty() && whole.endsWith(QLatin1String("\r\n"))
        && !whole.chopped(2).contains(QLatin1Char('\r')) && !whole.chopped(2).contains(QLatin1Char('\n'));
    const QString commandText = command ? whole.chopped(2) : QString();
    bool secretFitsCommand = true;
    for (const RecordedPart& p : parts) {
        if (p.secret && (p.text.contains(QLatin1Char('"')) || p.text.contains(QLatin1Char('\\'))))
            secretFitsCommand = false;  // a value may not end a quoted parameter early
    }
    const bool asCommand = command && secretFitsCommand && fitsCommand(commandText);

    // The text as a command statement (when it is one) and as `send "…"`.
    auto build = [&](bool asCmd) {
        QString written, pending;  // pending: text not yet written
        auto flush = [&] {
            written += asCmd ? withCaptures(pending, false) : withCaptures(quotedText(pending), true);
            pending.clear();
        };
        for (const RecordedPart& p : parts) {
            if (p.secret && !p.text.isEmpty()) {
                flush();
                written += QStringLiteral("${") + secretName(p.text) + QLatin1Char('}');
            } else {
                pending += p.text;
            }
        }
        if (asCmd)
            pending.chop(2);  // the line end the command statement adds
        flush();
        return asCmd ? written : QStringLiteral("send \"") + written + QLatin1Char('"');
    };
    QString statement;
    if (parts.isEmpty()) {
        QString bytes;
        for (char b : e.bytes)
            bytes += QChar(uchar(b));
        statement = QStringLiteral("send \"") + quotedText(bytes, true) + QLatin1Char('"');
    } else {
        statement = build(asCommand);
    }

    // The answer: the echo of a command is no part of it, nor is any line that holds a password.
    QList<Line> answer;
    bool echoSkipped = false;
    for (const Line& l : step.lines) {
        if (!echoSkipped && command && l.text == commandText.trimmed()) {
            echoSkipped = true;
            continue;
        }
        if (hasSecret(l.text))
            continue;
        answer.append(l);
    }
    int finalAt = -1;
    for (int i = 0; i < answer.size() && finalAt < 0; ++i)
        finalAt = isFinal(answer[i].text) ? i : -1;
    const QList<Line> before = finalAt >= 0 ? answer.mid(0, finalAt) : answer;
    const QList<Line> after = finalAt >= 0 ? answer.mid(finalAt + 1) : QList<Line>();

    QString clauses;
    QString comment;
    qint64 decidedAt = -1;
    if (finalAt >= 0 && isRefusal(answer[finalAt].text)) {
        clauses = QStringLiteral("expect \"") + quotedText(answer[finalAt].text) + QLatin1Char('"');
        comment = QStringLiteral("录制时模块这样回答");
        decidedAt = answer[finalAt].atMs;
    } else if (step.prompt) {
        clauses = QStringLiteral("expect \">\"");
        decidedAt = step.promptAt;
    } else {
        // The distinctive line: an address first (a later step may use it), then the last status
        // line, then the command's own answer line; a list of such lines by their prefix.
        auto prefixOf = [](const QString& line) {
            if (!line.startsWith(QLatin1Char('+')))
                return QString();
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            return colon > 0 ? line.left(colon + 1) : QString();
        };
        // Lines of one list (a scan's networks) have the same shape: the same text once the
        // quoted strings and the numbers are taken out.
        auto shape = [](QString line) {
            static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
            static const QRegularExpression number(QStringLiteral("-?\\d+"));
            return line.replace(quoted, QStringLiteral("Q")).replace(number, QStringLiteral("N"));
        };
        auto inList = [&](const QString& line) {
            if (prefixOf(line).isEmpty())
                return false;
            const QString mine = shape(line);
            int same = 0;
            for (const Line& o : before)
                same += shape(o.text) == mine ? 1 : 0;
            return same > 1;
        };
        const Line* chosen = nullptr;
        for (const Line& l : before) {
            if (chosen || inList(l.text))
                continue;
            for (const FieldHit& h : fieldsOf(l.text))
                chosen = (h.kind == Field::Ip || h.kind == Field::Mac) ? &l : chosen;
        }
        for (const Line& l : before) {
            if (!chosen || (isStatus(chosen->text) && isStatus(l.text)))
                chosen = isStatus(l.text) ? &l : chosen;
        }
        QString listPrefix;
        for (const Line& l : before) {
            if (chosen)
                break;
            if (prefixOf(l.text).isEmpty())
                continue;
            chosen = &l;
            if (inList(l.text))
                listPrefix = prefixOf(l.text);
        }
        if (chosen) {
            clauses = listPrefix.isEmpty() ? expectation(chosen->text)
                                           : QStringLiteral("expect \"") + quotedText(listPrefix) + QLatin1Char('"');
            decidedAt = finalAt >= 0 ? qMax(chosen->atMs, answer[finalAt].atMs) : chosen->atMs;
        } else if (finalAt >= 0) {
            decidedAt = answer[finalAt].atMs;
            // A command passes on its OK by itself; a text sent as it is waits only when told.
            if (!asCommand)
                clauses = QStringLiteral("expect \"") + quotedText(answer[finalAt].text) + QLatin1Char('"');
        } else if (asCommand) {
            // No answer came: sent without waiting, as it was.
            statement = build(false);
            comment = QStringLiteral("录制时没有等到应答");
        }
    }
    if (decidedAt >= 0)
        clauses += timeoutFor(decidedAt - e.atMs);
    put(statement, clauses, comment);
    if (decidedAt < 0 && step.nextAt >= 0) {
        // Nothing to wait for: keep the pause the user made (a "+++" needs the quiet after it).
        const qint64 gap = qMin(step.nextAt - e.atMs, kMaxWaitMs);
        if (gap >= kMinWaitMs)
            out_.append(QStringLiteral("wait ") + duration(gap / 100 * 100));
    }
    writeWait(after, decidedAt >= 0 ? decidedAt : e.atMs);
}

void Writer::writeWait(const QList<Line>& after, qint64 fromMs)
{
    const Line* waited = nullptr;
    for (const Line& l : after)
        waited = isStatus(l.text) && !hasSecret(l.text) ? &l : waited;
    if (!waited)
        return;
    put(expectation(waited->text), {}, {});
    out_.last().append(timeoutFor(waited->atMs - fromMs));
}

void Writer::writeLine(const Step& step)
{
    switch (step.event->line) {
    case RecordedLine::DtrOn:
        out_.append(QStringLiteral("dtr on"));
        break;
    case RecordedLine::DtrOff:
        out_.append(QStringLiteral("dtr off"));
        break;
    case RecordedLine::RtsOn:
        out_.append(QStringLiteral("rts on"));
        break;
    case RecordedLine::RtsOff:
        out_.append(QStringLiteral("rts off"));
        break;
    case RecordedLine::Reset:
        out_.append(QStringLiteral("reset"));
        break;
    case RecordedLine::Download:
        out_.append(QStringLiteral("download"));
        break;
    case RecordedLine::Break:
        // Scripts have no break: kept as a note where it was, so the gap is seen.
        out_.append(QStringLiteral("# 这里发送过中断信号（break），脚本没有这一步"));
        break;
    }
    QList<Line> after;
    for (const Line& l : step.lines) {
        if (!hasSecret(l.text))
            after.append(l);
    }
    writeWait(after, step.event->atMs);
}

QString Writer::write(const QList<RecordedEvent>& events, const QString& heading)
{
    const QList<Step> steps = cut(events);
    for (const Step& s : steps) {
        if (s.event->kind == RecordedEvent::Kind::Sent)
            writeSend(s);
        else
            writeLine(s);
    }
    QStringList head;
    head.append(QStringLiteral("# ") + heading);
    if (steps.isEmpty())
        head.append(QStringLiteral("# 没有录到发送或控制线操作"));
    if (!secrets_.isEmpty()) {
        QStringList names;
        for (const auto& [v, name] : secrets_) {
            Q_UNUSED(v);
            names.append(name + QStringLiteral("=…"));
        }
        head.append(QStringLiteral("# 密码没有写进脚本：运行前在“变量”栏填 %1；不开窗口运行时加 --set %2")
                        .arg(names.join(QLatin1Char(' ')), names.join(QStringLiteral(" --set "))));
    }
    return (head + out_).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace

QString writeRecordedScript(const QList<RecordedEvent>& events, const QString& heading)
{
    Writer w;
    return w.write(events, heading);
}

}  // namespace wn
