#include "script/script.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cctype>
#include <limits>

#include "platform/code_page.h"
#include "script/script_file.h"

namespace wn {

using namespace script_limits;

QString ScriptMatch::describe() const
{
    switch (kind) {
    case Kind::Ok:
        return QStringLiteral("OK");
    case Kind::Text:
        return QLatin1Char('"') + text + QLatin1Char('"');
    case Kind::Regex:
        return QLatin1Char('/') + text + QLatin1Char('/');
    }
    return {};
}

QString ScriptError::toString() const
{
    if (line <= 0)
        return message;
    if (column <= 0)
        return QStringLiteral("第 %1 行：%2").arg(line).arg(message);
    return QStringLiteral("第 %1 行第 %2 列：%3").arg(line).arg(column).arg(message);
}

qint64 Script::runLength() const
{
    // Iterative: a stack of the totals of the open repeats.
    constexpr qint64 cap = std::numeric_limits<qint64>::max() / 2;
    QList<qint64> totals{0};
    for (const ScriptStep& s : steps) {
        if (s.kind == ScriptStep::Kind::RepeatBegin) {
            totals.append(0);
        } else if (s.kind == ScriptStep::Kind::RepeatEnd) {
            const qint64 inner = totals.takeLast();
            const int count = steps[s.jump].count;
            const qint64 times = inner > cap / count ? cap : inner * count;
            totals.last() = qMin(cap, totals.last() + times);
        } else {
            totals.last() = qMin(cap, totals.last() + 1);
        }
    }
    return totals.first();
}

namespace {

bool isNameStart(QChar c)
{
    return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter());
}
bool isNameChar(QChar c)
{
    return isNameStart(c) || (c.unicode() < 128 && c.isDigit());
}
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

struct Failure {
    int column;
    QString message;
};

// One line, read left to right. Columns are 1-based, in characters as the editor counts them.
class LineReader {
public:
    LineReader(const QString& line, const ScriptValues& values) : s_(line), values_(values) {}

    int column() const { return int(pos_) + 1; }
    bool atEnd() const { return pos_ >= s_.size(); }
    QChar peek() const { return atEnd() ? QChar() : s_[pos_]; }
    void skipBlanks()
    {
        while (!atEnd() && isBlank(s_[pos_]))
            ++pos_;
    }
    // Nothing but blanks and a comment left.
    bool atLineEnd()
    {
        skipBlanks();
        return atEnd() || peek() == QLatin1Char('#');
    }
    QString word()
    {
        const qsizetype start = pos_;
        while (!atEnd() && !isBlank(s_[pos_]))
            ++pos_;
        return s_.mid(start, pos_ - start);
    }
    QString rest() const { return s_.mid(pos_); }
    qsizetype pos() const { return pos_; }
    void setPos(qsizetype p) { pos_ = p; }
    QString slice(qsizetype from, qsizetype to) const { return s_.mid(from, to - from); }

    // ${NAME} at the cursor (which is on the '$'): its value, cursor after the '}'.
    QString variable()
    {
        const int col = column();
        pos_ += 2;
        const qsizetype start = pos_;
        while (!atEnd() && isNameChar(s_[pos_]))
            ++pos_;
        if (atEnd() || s_[pos_] != QLatin1Char('}') || pos_ == start || !isNameStart(s_[start]))
            throw Failure{col, QStringLiteral("“${”后应是变量名和“}”，如 ${SSID}")};
        const QString name = s_.mid(start, pos_ - start);
        ++pos_;
        const auto it = values_.constFind(name);
        if (it == values_.constEnd())
            throw Failure{col,
                          QStringLiteral("变量 ${%1} 没有值：先用 set %1=… 设定，或在命令行给出 --set %1=…").arg(name)};
        return *it;
    }
    bool atVariable() const
    {
        return pos_ + 1 < s_.size() && s_[pos_] == QLatin1Char('$') && s_[pos_ + 1] == QLatin1Char('{');
    }

    // A command: everything up to the first blank outside double quotes, ${NAME} replaced.
    // A value may not bring a line break (it would become a second command) nor, inside a
    // quoted parameter, a double quote (it would end the parameter and start another).
    QString command()
    {
        QString out;
        bool quoted = false;
        int quoteCol = 0;
        while (!atEnd() && (quoted || !isBlank(s_[pos_]))) {
            const QChar c = s_[pos_];
            if (atVariable()) {
                const int col = column();
                const QString v = variable();
                if (v.contains(QLatin1Char('\r')) || v.contains(QLatin1Char('\n')))
                    throw Failure{col, QStringLiteral("变量的值含有换行，会成为另一条命令：不发送")};
                if (quoted && v.contains(QLatin1Char('"')))
                    throw Failure{col, QStringLiteral("变量的值含有双引号，会提前结束引号中的参数：不发送")};
                out += v;
                continue;
            }
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
                quoteCol = column();
            } else if (quoted && c == QLatin1Char('\\') && pos_ + 1 < s_.size()) {
                out += c;
                ++pos_;  // the module's own escape (\" \, \\): taken as written
            }
            out += s_[pos_];
            ++pos_;
        }
        if (quoted)
            throw Failure{quoteCol, QStringLiteral("引号没有结束")};
        return out;
    }

    // "text" with \r \n \t \" \\ \xNN and ${NAME}; the cursor is on the opening quote.
    QString quoted()
    {
        const int open = column();
        if (peek() != QLatin1Char('"'))
            throw Failure{open, QStringLiteral("这里应是带双引号的文字，如 \"OK\"")};
        ++pos_;
        QString out;
        for (;;) {
            if (atEnd())
                throw Failure{open, QStringLiteral("引号没有结束")};
            const QChar c = s_[pos_];
            if (c == QLatin1Char('"')) {
                ++pos_;
                return out;
            }
            if (atVariable()) {
                out += variable();
                continue;
            }
            if (c != QLatin1Char('\\')) {
                out += c;
                ++pos_;
                continue;
            }
            const int col = column();
            if (pos_ + 1 >= s_.size())
                throw Failure{open, QStringLiteral("引号没有结束")};
            const QChar e = s_[pos_ + 1];
            pos_ += 2;
            switch (e.unicode()) {
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case '"':
                out += QLatin1Char('"');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            case '$':
                out += QLatin1Char('$');
                break;
            case 'x': {
                const QString hex = s_.mid(pos_, 2);
                bool ok = hex.size() == 2;
                for (QChar h : hex)
                    ok = ok && h.unicode() < 128 && isxdigit(h.unicode());
                const int v = hex.toInt(nullptr, 16);
                if (!ok)
                    throw Failure{col, QStringLiteral("\\x 后应是两位十六进制数，如 \\x1A")};
                pos_ += 2;
                // A byte value: kept as the character of the same code below 0x80; above it the
                // bytes go out in GBK, so only 7-bit values are certain to arrive as written.
                if (v > 0x7f)
                    throw Failure{
                        col,
                        QStringLiteral("\\x%1 不是 ASCII（00–7F）：请直接写出字符").arg(v, 2, 16, QLatin1Char('0'))};
                out += QChar(v);
                break;
            }
            default:
                throw Failure{col, QStringLiteral("未知的转义“\\%1”：可用 \\r \\n \\t \\\" \\\\ \\$ \\xNN").arg(e)};
            }
        }
    }

    // /regular expression/, \/ for a slash inside; ${NAME} is not replaced in a pattern.
    QString regex()
    {
        const int open = column();
        ++pos_;
        QString out;
        for (;;) {
            if (atEnd())
                throw Failure{open, QStringLiteral("正则表达式没有以“/”结束")};
            const QChar c = s_[pos_];
            if (c == QLatin1Char('/')) {
                ++pos_;
                return out;
            }
            if (c == QLatin1Char('\\') && pos_ + 1 < s_.size() && s_[pos_ + 1] == QLatin1Char('/')) {
                out += QLatin1Char('/');
                pos_ += 2;
                continue;
            }
            if (c == QLatin1Char('\\') && pos_ + 1 < s_.size()) {
                out += c;
                ++pos_;
            }
            out += s_[pos_];
            ++pos_;
        }
    }

    // 200ms, 5s: milliseconds.
    int duration(bool allowZero)
    {
        const int col = column();
        const QString w = word();
        qsizetype digits = 0;
        while (digits < w.size() && w[digits].unicode() < 128 && w[digits].isDigit())
            ++digits;
        const QString unit = w.mid(digits);
        bool ok = false;
        const qint64 n = w.left(qMin<qsizetype>(digits, 10)).toLongLong(&ok);
        const qint64 factor = unit == QLatin1String("ms") ? 1 : unit == QLatin1String("s") ? 1000 : 0;
        if (digits == 0 || digits > 10 || !ok || factor == 0)
            throw Failure{col, QStringLiteral("时间应写作整数加单位，如 500ms 或 5s（而不是“%1”）").arg(w)};
        const qint64 ms = n * factor;
        if (ms > kMaxDurationMs)
            throw Failure{col, QStringLiteral("时间太长：最多 3600s")};
        if (ms == 0 && !allowZero)
            throw Failure{col, QStringLiteral("超时必须大于 0")};
        return int(ms);
    }

    ScriptMatch match()
    {
        skipBlanks();
        ScriptMatch m;
        const int col = column();
        if (peek() == QLatin1Char('/')) {
            m.kind = ScriptMatch::Kind::Regex;
            m.text = regex();
            m.regex = QRegularExpression(m.text);
            if (!m.regex.isValid())
                throw Failure{col + 1 + int(m.regex.patternErrorOffset()),
                              QStringLiteral("正则表达式有误：%1").arg(m.regex.errorString())};
            if (m.text.isEmpty())
                throw Failure{col, QStringLiteral("正则表达式是空的")};
            m.regex.optimize();
        } else if (peek() == QLatin1Char('"')) {
            m.kind = ScriptMatch::Kind::Text;
            m.text = quoted();
            if (m.text.isEmpty())
                throw Failure{col, QStringLiteral("等待的文字是空的")};
        } else {
            throw Failure{col, QStringLiteral("expect 后应是 \"文字\" 或 /正则表达式/")};
        }
        return m;
    }

    // The clauses a step may end with: expect … and timeout …, each at most once.
    void clauses(ScriptStep& step, bool allowExpect, bool* sawExpect)
    {
        bool expectSeen = false, timeoutSeen = false;
        while (!atLineEnd()) {
            const int col = column();
            const QString w = word();
            if (w == QLatin1String("expect") && allowExpect && !expectSeen) {
                expectSeen = true;
                step.expect = match();
            } else if (w == QLatin1String("timeout") && !timeoutSeen) {
                timeoutSeen = true;
                skipBlanks();
                step.timeoutMs = duration(false);
            } else {
                throw Failure{col, QStringLiteral("多余的内容“%1”：这里只能跟 expect、timeout 或 # 注释").arg(w)};
            }
        }
        if (sawExpect)
            *sawExpect = expectSeen;
    }

private:
    const QString& s_;
    const ScriptValues& values_;
    qsizetype pos_ = 0;
};

bool fail(ScriptError* error, int line, int column, const QString& message)
{
    if (error)
        *error = ScriptError{line, column, message};
    return false;
}

// Text bound for the module that code page 936 cannot carry is refused before anything is
// sent, as the console refuses it.
void checkEncodable(const QString& text, int column)
{
    const QStringList chars = unencodableChars(text);
    if (!chars.isEmpty())
        throw Failure{column, QStringLiteral("以下字符无法用 GBK 编码发送：%1").arg(chars.join(QLatin1Char(' ')))};
}

}  // namespace

bool parseAssignment(const QString& text, QString* name, QString* value)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    const QString n = text.left(eq).trimmed();
    if (n.isEmpty() || !isNameStart(n[0]))
        return false;
    for (QChar c : n)
        if (!isNameChar(c))
            return false;
    *name = n;
    *value = text.mid(eq + 1);
    return true;
}

bool parseScript(const QByteArray& bytes, const ScriptValues& given, Script* out, ScriptError* error)
{
    Script script;
    ScriptValues values = given;
    int defaultTimeout = kDefaultTimeoutMs;
    QList<int> open;  // indexes of the repeats not yet ended (a stack, no recursion)

    if (bytes.size() > kMaxBytes)
        return fail(error, int(bytes.left(kMaxBytes).count('\n')) + 1, 0,
                    QStringLiteral("脚本超过 1 MB（共 %1 字节）：只接受 1 MB 以内的脚本").arg(bytes.size()));
    qsizetype start = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        start = 3;
    int lineNo = 0;
    while (start < bytes.size()) {
        ++lineNo;
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray raw = bytes.mid(start, end - start);
        start = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        const qsizetype nul = raw.indexOf('\0');
        if (nul >= 0)
            return fail(error, lineNo, 0, QStringLiteral("含有 NUL 字节：这不是文本脚本"));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = utf8.decode(raw);
        if (utf8.hasError())
            return fail(error, lineNo, 0, QStringLiteral("不是 UTF-8 文字：脚本须以 UTF-8 保存"));
        if (line.size() > kMaxLineChars)
            return fail(error, lineNo, 0,
                        QStringLiteral("这一行太长（%1 个字符，最多 %2）").arg(line.size()).arg(kMaxLineChars));
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char16_t c = line[i].unicode();
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return fail(error, lineNo, int(i) + 1,
                            QStringLiteral("控制字符 0x%1：这不是文本脚本").arg(int(c), 2, 16, QLatin1Char('0')));
        }

        LineReader r(line, values);
        try {
            if (r.atLineEnd())
                continue;
            const int col = r.column();
            const qsizetype stmtStart = r.pos();
            const QString first = r.word();
            ScriptStep step;
            step.line = lineNo;
            step.column = col;
            step.timeoutMs = defaultTimeout;
            auto titleUpTo = [&](qsizetype to) { return r.slice(stmtStart, to).trimmed(); };

            if (first.startsWith(QLatin1String("AT"), Qt::CaseInsensitive)) {
                r.setPos(stmtStart);
                step.kind = ScriptStep::Kind::Command;
                step.text = r.command();
                checkEncodable(step.text, col);
                r.clauses(step, true, nullptr);
            } else if (first == QLatin1String("send")) {
                step.kind = ScriptStep::Kind::Send;
                r.skipBlanks();
                const int textCol = r.column();
                step.text = r.quoted();
                if (step.text.isEmpty())
                    throw Failure{textCol, QStringLiteral("send 的文字是空的")};
                checkEncodable(step.text, textCol);
                bool expects = false;
                r.clauses(step, true, &expects);
                step.awaits = expects;
            } else if (first == QLatin1String("expect")) {
                step.kind = ScriptStep::Kind::Expect;
                step.expect = r.match();
                r.clauses(step, false, nullptr);
            } else if (first == QLatin1String("wait")) {
                step.kind = ScriptStep::Kind::Wait;
                r.skipBlanks();
                step.timeoutMs = r.duration(true);
            } else if (first == QLatin1String("timeout")) {
                r.skipBlanks();
                defaultTimeout = r.duration(false);
                if (!r.atLineEnd())
                    throw Failure{r.column(), QStringLiteral("多余的内容：timeout 后只写一个时间")};
                continue;
            } else if (first == QLatin1String("repeat")) {
                if (open.size() >= kMaxDepth)
                    throw Failure{col, QStringLiteral("repeat 嵌套太深：最多 %1 层").arg(kMaxDepth)};
                r.skipBlanks();
                const int nCol = r.column();
                const QString n = r.word();
                bool ok = false;
                const int count = n.toInt(&ok);
                if (!ok || count < 1 || count > kMaxRepeat || n.startsWith(QLatin1Char('+')))
                    throw Failure{nCol, QStringLiteral("repeat 后应是 1 到 %1 的次数").arg(kMaxRepeat)};
                step.kind = ScriptStep::Kind::RepeatBegin;
                step.count = count;
                open.append(int(script.steps.size()));
            } else if (first == QLatin1String("end")) {
                if (open.isEmpty())
                    throw Failure{col, QStringLiteral("end 前没有对应的 repeat")};
                step.kind = ScriptStep::Kind::RepeatEnd;
                step.jump = open.takeLast();
                script.steps[step.jump].jump = int(script.steps.size());
            } else if (first == QLatin1String("set")) {
                r.setPos(stmtStart + 3);
                r.skipBlanks();
                const int nameCol = r.column();
                const qsizetype nameStart = r.pos();
                while (!r.atEnd() && isNameChar(r.peek()))
                    r.setPos(r.pos() + 1);
                const QString name = r.slice(nameStart, r.pos());
                if (name.isEmpty() || !isNameStart(name[0]) || r.peek() != QLatin1Char('='))
                    throw Failure{nameCol, QStringLiteral("应写作 set 名字=值（名字由字母、数字和 _ 组成）")};
                r.setPos(r.pos() + 1);
                QString value;
                if (r.peek() == QLatin1Char('"')) {
                    value = r.quoted();
                } else {
                    // Up to a comment, blanks at either end dropped.
                    while (!r.atEnd()
                           && !(r.peek() == QLatin1Char('#') && (r.pos() == 0 || isBlank(line[r.pos() - 1])))) {
                        if (r.atVariable()) {
                            value += r.variable();
                            continue;
                        }
                        value += r.peek();
                        r.setPos(r.pos() + 1);
                    }
                    value = value.trimmed();
                }
                if (value.size() > kMaxValueChars)
                    throw Failure{nameCol, QStringLiteral("值太长：最多 %1 个字符").arg(kMaxValueChars)};
                if (!r.atLineEnd())
                    throw Failure{r.column(), QStringLiteral("多余的内容：值的引号后只能跟 # 注释")};
                // A value given from outside the file wins: the file holds the defaults.
                if (!given.contains(name))
                    values.insert(name, value);
                continue;
            } else {
                throw Failure{
                    col,
                    QStringLiteral("未知的关键字“%1”：行首应是 AT 命令或 send、expect、wait、timeout、repeat、end、set")
                        .arg(first.left(40))};
            }
            if (step.kind == ScriptStep::Kind::RepeatBegin || step.kind == ScriptStep::Kind::RepeatEnd) {
                if (!r.atLineEnd())
                    throw Failure{r.column(), QStringLiteral("多余的内容：这一行只写 %1").arg(first)};
            }
            // The title: the statement without its comment.
            qsizetype to = line.size();
            r.skipBlanks();
            if (!r.atEnd())
                to = r.pos();
            step.title = titleUpTo(to);
            script.steps.append(step);
        } catch (const Failure& f) {
            return fail(error, lineNo, f.column, f.message);
        }
    }
    if (!open.isEmpty()) {
        const ScriptStep& s = script.steps[open.last()];
        return fail(error, s.line, s.column, QStringLiteral("repeat 缺少对应的 end"));
    }
    bool any = false;
    for (const ScriptStep& s : script.steps)
        any = any || (s.kind != ScriptStep::Kind::RepeatBegin && s.kind != ScriptStep::Kind::RepeatEnd);
    if (!any)
        return fail(error, qMax(1, lineNo), 0,
                    bytes.trimmed().isEmpty() ? QStringLiteral("脚本是空的：没有要执行的步骤")
                                              : QStringLiteral("脚本没有要执行的步骤（只有注释、set 或空的 repeat）"));
    *out = std::move(script);
    return true;
}

bool loadScript(const QString& path, const ScriptValues& given, Script* out, ScriptError* error)
{
    QString text, why;
    if (!readScriptFile(path, &text, &why))
        return fail(error, 0, 0, why);
    return parseScript(text.toUtf8(), given, out, error);
}

}  // namespace wn
