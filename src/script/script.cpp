/*
 * Turns script text into a flat list of steps that is fully checked before anything runs.
 * parseScript builds a Parser, and parseFile splits the bytes into lines, checks the encoding and
 * characters, and hands each line to parseLine. parseLine reads one statement with a LineReader,
 * and an include there calls parseFile again on the named file, sharing values, default timeout
 * and case. A repeat and its end become two steps whose jump fields point at each other, and
 * runLength walks that structure. Errors inside a line are thrown as Failure (column, message),
 * wrapped with file and line as FileFailure, and finally returned as a ScriptError.
 */
#include "script/script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <cctype>
#include <limits>

#include "platform/code_page.h"
#include "script/script_file.h"

namespace wn {

using namespace script_limits;

// Shows an expectation the way it is written: OK, the text in double quotes, or the pattern
// between slashes.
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
    // Only reached when kind holds a value outside the three cases.
    return {};
}

QString ScriptError::toString() const
{
    const QString where = file.isEmpty() ? QString() : file + QLatin1Char(' ');
    if (line <= 0)
        return file.isEmpty() ? message : file + QStringLiteral("：") + message;
    if (column <= 0)
        return QStringLiteral("%1第 %2 行：%3").arg(where).arg(line).arg(message);
    return QStringLiteral("%1第 %2 行第 %3 列：%4").arg(where).arg(line).arg(column).arg(message);
}

// Counts the steps a run executes, with repeats multiplied out and their begin and end steps not
// counted. For A, repeat 3 { B C }, D the stack goes [0], then [1], then [1,0], then [1,2]. The
// end pops 2, times 3 gives 6, which makes [7], and D makes 8. Every total is held at or below
// cap, half the qint64 maximum, so adding two of them cannot overflow.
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
            // An end step's jump is the index of its repeat step, which holds the count.
            const int count = steps[s.jump].count;
            // A count of 0 gives 0. The division test saturates at cap before the multiplication
            // could overflow.
            const qint64 times = count == 0 ? 0 : inner > cap / count ? cap : inner * count;
            totals.last() = qMin(cap, totals.last() + times);
        } else {
            totals.last() = qMin(cap, totals.last() + 1);
        }
    }
    return totals.first();
}

namespace {

// Names use only ASCII letters, digits and '_', and a name may not start with a digit.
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

// Thrown while one line is read, with a 1-based column. parseFile adds the file and the line
// number.
struct Failure {
    int column;
    QString message;
};

// One line, read left to right. Columns are 1-based, in characters as the editor counts them.
class LineReader {
public:
    // Keeps references only, so the line, the values and the captured set must outlive the reader.
    LineReader(const QString& line, const ScriptValues& values, const QSet<QString>& captured)
        : s_(line), values_(values), captured_(captured)
    {}

    // Characters, not UTF-16 units: a character beyond the BMP is one column, as editors count.
    int columnAt(qsizetype pos) const
    {
        // A low surrogate that follows a high surrogate adds nothing. In "😀x" the character x, at
        // index 2, is column 2.
        int col = 1;
        for (qsizetype i = 0; i < pos && i < s_.size(); ++i)
            if (!s_[i].isLowSurrogate() || i == 0 || !s_[i - 1].isHighSurrogate())
                ++col;
        return col;
    }
    int column() const { return columnAt(pos_); }
    const QString& line() const { return s_; }
    bool atEnd() const { return pos_ >= s_.size(); }
    QChar peek() const { return atEnd() ? QChar() : s_[pos_]; }
    // Blanks are only spaces and tabs.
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
    // Reads up to the next blank. It returns an empty string at the end of the line.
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
        // The column of the '$' is kept for the error, and the cursor skips "${".
        const int col = column();
        pos_ += 2;
        const qsizetype start = pos_;
        while (!atEnd() && isNameChar(s_[pos_]))
            ++pos_;
        // Refuses an empty name, a name that starts with a digit, and a missing '}'.
        if (atEnd() || s_[pos_] != QLatin1Char('}') || pos_ == start || !isNameStart(s_[start]))
            throw Failure{col, QStringLiteral("“${”后应是变量名和“}”，如 ${SSID}")};
        const QString name = s_.mid(start, pos_ - start);
        ++pos_;
        // A value captured while running is filled in then.
        if (captured_.contains(name))
            return QChar(script::kVarOpen) + name + QChar(script::kVarClose);
        const auto it = values_.constFind(name);
        if (it == values_.constEnd())
            throw Failure{col,
                          QStringLiteral("变量 ${%1} 没有值：先用 set %1=… 设定，或在命令行给出 --set %1=…").arg(name)};
        return *it;
    }
    // A '$' not followed by '{' is ordinary text.
    bool atVariable() const
    {
        return pos_ + 1 < s_.size() && s_[pos_] == QLatin1Char('$') && s_[pos_ + 1] == QLatin1Char('{');
    }

    // A command: everything up to the first blank outside double quotes, ${NAME} replaced.
    // A value may not bring a line break (it would become a second command) nor, inside a
    // quoted parameter, a double quote (it would end the parameter and start another).
    QString command()
    {
        // Blanks end the command only outside quotes. Variables are filled in both inside and
        // outside quotes.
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
                // variable() has already moved the cursor past the '}'.
                continue;
            }
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
                // Keeps the column of the quote last toggled, so an unclosed quote is reported
                // where it opened.
                quoteCol = column();
            } else if (quoted && c == QLatin1Char('\\') && pos_ + 1 < s_.size()) {
                // Inside quotes a backslash is copied together with the next character, so \" does
                // not toggle quoted and reaches the module as written.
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
    // `rawBytes`: \x80–\xFF allowed, as bytes (a send).
    QString quoted(bool rawBytes = false)
    {
        // Errors about an unclosed string point at the opening quote.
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
            // A variable's value goes in unescaped. \$ gives a plain '$', so "\${X}" stays literal
            // text.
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
                // Takes two characters and accepts them only when both are ASCII hex digits.
                // "\x1A" gives 26, and "\xC8" inside a send gives the kRawByte marker followed by
                // the character 0xC8.
                const QString hex = s_.mid(pos_, 2);
                bool ok = hex.size() == 2;
                for (QChar h : hex)
                    ok = ok && h.unicode() < 128 && isxdigit(h.unicode());
                const int v = hex.toInt(nullptr, 16);
                if (!ok)
                    throw Failure{col, QStringLiteral("\\x 后应是两位十六进制数，如 \\x1A")};
                pos_ += 2;
                // A byte value: kept as the character of the same code below 0x80. Above it, a
                // send marks it as a raw byte (text would go out in GBK); elsewhere it is refused.
                if (v > 0x7f) {
                    if (!rawBytes)
                        throw Failure{col,
                                      QStringLiteral("\\x%1 不是 ASCII（00–7F）：只有 send 可以发送任意字节")
                                          .arg(v, 2, 16, QLatin1Char('0'))};
                    out += QChar(script::kRawByte);
                }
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
        // The cursor is on the opening '/'.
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
            // "\/" becomes a plain '/' in the pattern.
            if (c == QLatin1Char('\\') && pos_ + 1 < s_.size() && s_[pos_ + 1] == QLatin1Char('/')) {
                out += QLatin1Char('/');
                pos_ += 2;
                continue;
            }
            // Any other escape is copied as a pair, so in "\\/" the slash after the pair still
            // ends the pattern.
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
        // The leading ASCII digits are the number and the rest is the unit. "5s" gives 5 × 1000 =
        // 5000. "1.5s" (unit ".5s") and "500" (no unit) are refused.
        const int col = column();
        const QString w = word();
        qsizetype digits = 0;
        while (digits < w.size() && w[digits].unicode() < 128 && w[digits].isDigit())
            ++digits;
        const QString unit = w.mid(digits);
        bool ok = false;
        // More than 10 digits is refused below, so the number parsed here always fits in qint64,
        // even after multiplying by 1000.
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
            // The pattern is checked for validity before its emptiness, then optimized once so the
            // run can reuse it.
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

    // The clauses a step may end with, each at most once: expect … [-> NAME], timeout …,
    // not /re/, retry N [wait T].
    void clauses(ScriptStep& step, bool allowExpect, bool allowRetry, bool* sawExpect)
    {
        // Each clause may appear once. A repeated clause, or one the statement does not allow,
        // falls to the last branch and is reported as extra content.
        bool expectSeen = false, timeoutSeen = false, notSeen = false, retrySeen = false;
        while (!atLineEnd()) {
            const int col = column();
            const QString w = word();
            if (w == QLatin1String("expect") && allowExpect && !expectSeen) {
                expectSeen = true;
                step.expect = match();
                capture(step);
            } else if (w == QLatin1String("timeout") && !timeoutSeen) {
                timeoutSeen = true;
                skipBlanks();
                step.timeoutMs = duration(false);
            } else if (w == QLatin1String("not") && !notSeen) {
                notSeen = true;
                skipBlanks();
                const int nc = column();
                step.notMatch = match();
                if (step.notMatch.kind != ScriptMatch::Kind::Regex)
                    throw Failure{nc, QStringLiteral("not 后应是 /正则表达式/，如 not /ERROR|FAIL/")};
                step.hasNot = true;
            } else if (w == QLatin1String("retry") && allowRetry && !retrySeen) {
                retrySeen = true;
                skipBlanks();
                const int nc = column();
                const QString n = word();
                bool ok = false;
                const int count = n.toInt(&ok);
                // toInt accepts a leading '+', so '+' is refused separately.
                if (!ok || count < 1 || count > script_limits::kMaxRetries || n.startsWith(QLatin1Char('+')))
                    throw Failure{nc, QStringLiteral("retry 后应是 1 到 %1 的次数").arg(script_limits::kMaxRetries)};
                step.retries = count;
                skipBlanks();
                // "wait T" after retry is optional and may be 0. Without it, the cursor goes back
                // to save so the next word is read as a clause.
                const qsizetype save = pos_;
                if (word() == QLatin1String("wait")) {
                    skipBlanks();
                    step.retryWaitMs = duration(true);
                } else {
                    pos_ = save;
                }
            } else {
                // The error lists only the clauses this statement allows.
                QString allowed = QStringLiteral("timeout、not");
                if (allowExpect)
                    allowed = QStringLiteral("expect、") + allowed;
                if (allowRetry)
                    allowed += QStringLiteral("、retry");
                throw Failure{col, QStringLiteral("多余的内容“%1”：这里只能跟 %2 或 # 注释").arg(w.left(40), allowed)};
            }
        }
        if (sawExpect)
            *sawExpect = expectSeen;
    }

    // `-> NAME` after an expectation: its first group into ${NAME}.
    void capture(ScriptStep& step)
    {
        // Without "->" there is no capture and the cursor stays after the blanks.
        skipBlanks();
        if (!s_.mid(pos_).startsWith(QLatin1String("->")))
            return;
        const int arrow = column();
        pos_ += 2;
        skipBlanks();
        const int nameCol = column();
        const qsizetype start = pos_;
        while (!atEnd() && isNameChar(s_[pos_]))
            ++pos_;
        const QString name = s_.mid(start, pos_ - start);
        // The name must be followed by a blank or the end of the line, so "-> IP," is refused.
        if (name.isEmpty() || !isNameStart(name[0]) || (!atEnd() && !isBlank(s_[pos_])))
            throw Failure{nameCol, QStringLiteral("-> 后应是变量名，如 -> IP")};
        // Only a regex with at least one group can capture, because its first group is the value.
        if (step.expect.kind != ScriptMatch::Kind::Regex || step.expect.regex.captureCount() < 1)
            throw Failure{
                arrow, QStringLiteral("-> 只能跟在带括号分组的 /正则表达式/ 之后，如 expect /IP,\"([0-9.]+)\"/ -> IP")};
        step.captureName = name;
    }

private:
    const QString& s_;
    const ScriptValues& values_;
    const QSet<QString>& captured_;
    qsizetype pos_ = 0;
};

// Fills in the error with no file and always returns false, so callers can return its result.
bool fail(ScriptError* error, int line, int column, const QString& message)
{
    if (error)
        *error = ScriptError{line, column, message, {}};
    return false;
}

// The text without the run-time markers: what the code page must be able to carry.
QString plainText(const QString& text)
{
    // Removes the parts that are not sent as code page text. A kRawByte marker and the byte after
    // it go as a raw byte. A marker-wrapped captured name is filled in at run time. The while loop
    // stops on kVarClose and the loop's ++i then skips it. For example, kRawByte, 0xC8, 'A' gives
    // "A".
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == script::kRawByte) {
            ++i;
        } else if (c == script::kVarOpen) {
            while (i < text.size() && text[i].unicode() != script::kVarClose)
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Text bound for the module that code page 936 cannot carry is refused before anything is
// sent, as the console refuses it. The column is the first such character's on the line when
// it is written there, otherwise (a value) the statement's.
void checkEncodable(const QString& text, const LineReader& r, qsizetype from, int fallback)
{
    // Looks for the first such character on the line after `from`. If it is not found, it came
    // from a value, and the statement's column is used.
    const QStringList chars = unencodableChars(plainText(text));
    if (chars.isEmpty())
        return;
    const qsizetype at = r.line().indexOf(chars.first(), from);
    throw Failure{at >= 0 ? r.columnAt(at) : fallback,
                  QStringLiteral("以下字符无法用 GBK 编码发送：%1").arg(chars.join(QLatin1Char(' ')))};
}

// An error in a file: where, and what.
struct FileFailure {
    QString file;
    int line;
    int column;
    QString message;
};

// The whole script, its included files in place, checked before anything runs. Included files
// share the values, the default timeout and the current case with the file that includes them,
// as if their lines were written there.
class Parser {
public:
    // values_ starts as a copy of the given values, and given_ is kept to tell which names came
    // from outside. baseDir_, the top script's folder, is used to show included paths relative to
    // it.
    Parser(const ScriptValues& given, const QString& path) : given_(given), values_(given)
    {
        if (!path.isEmpty())
            baseDir_ = QFileInfo(path).absoluteDir();
    }

    void parseFile(const QByteArray& bytes, const QString& absPath, const QString& shown);
    Script script;

private:
    void parseLine(const QString& line, int lineNo, const QString& absPath, const QString& shown, QList<int>& open,
                   int depth);
    int repeatCount(LineReader& r);
    void include(LineReader& r, const QString& absPath, const QString& shown, int col);

    const ScriptValues& given_;
    ScriptValues values_;
    QSet<QString> captured_;
    int defaultTimeout_ = kDefaultTimeoutMs;
    QString caseName_;
    QDir baseDir_;
    QStringList chain_;  // the files being read, outermost first (canonical paths)
    QStringList chainShown_;
    qint64 totalBytes_ = 0;
};

void Parser::parseFile(const QByteArray& bytes, const QString& absPath, const QString& shown)
{
    // depth is 0 for the top script. The size limit applies to each file and the total limit to
    // all files read.
    const int depth = int(chain_.size());
    if (bytes.size() > kMaxBytes)
        throw FileFailure{shown, 0, 0,
                          QStringLiteral("脚本超过 1 MB（共 %1 字节）：只接受 1 MB 以内的脚本").arg(bytes.size())};
    totalBytes_ += bytes.size();
    if (totalBytes_ > kMaxTotalBytes)
        throw FileFailure{shown, 0, 0, QStringLiteral("脚本与它包含的文件合计超过 8 MB：只接受 8 MB 以内")};
    // The chain holds the files being read, which include() uses to detect cycles.
    chain_.append(absPath);
    chainShown_.append(shown);
    // open is local to each file, so a repeat and its end must be in the same file.
    QList<int> open;  // indexes of the repeats not yet ended (a stack, no recursion)
    qsizetype start = 0;
    // A UTF-8 byte order mark at the start is skipped.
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
        // Dropping a trailing '\r' lets CRLF files read like LF files.
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.indexOf('\0') >= 0)
            throw FileFailure{shown, lineNo, 0, QStringLiteral("含有 NUL 字节：这不是文本脚本")};
        // A new decoder for each line keeps one line's state from carrying into the next.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = utf8.decode(raw);
        if (utf8.hasError())
            throw FileFailure{shown, lineNo, 0, QStringLiteral("不是 UTF-8 文字：脚本须以 UTF-8 保存")};
        if (line.size() > kMaxLineChars)
            throw FileFailure{shown, lineNo, 0,
                              QStringLiteral("这一行太长（%1 个字符，最多 %2）").arg(line.size()).arg(kMaxLineChars)};
        const LineReader cols(line, values_, captured_);
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char16_t c = line[i].unicode();
            // Tab is the only control character allowed. DEL and the noncharacters U+FDD0–U+FDEF
            // are refused too.
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                throw FileFailure{shown, lineNo, cols.columnAt(i),
                                  QStringLiteral("控制字符 0x%1：这不是文本脚本").arg(int(c), 2, 16, QLatin1Char('0'))};
            if (c >= 0xFDD0 && c <= 0xFDEF)
                throw FileFailure{shown, lineNo, cols.columnAt(i),
                                  QStringLiteral("非字符 U+%1：这不是文本脚本").arg(int(c), 4, 16, QLatin1Char('0'))};
        }
        // Turns a line's Failure into a FileFailure. A FileFailure from a nested include passes
        // through unchanged, keeping that file's name and line.
        try {
            parseLine(line, lineNo, absPath, shown, open, depth);
        } catch (const Failure& f) {
            throw FileFailure{shown, lineNo, f.column, f.message};
        }
    }
    if (!open.isEmpty()) {
        const ScriptStep& s = script.steps[open.last()];
        // An unclosed repeat is reported at the line of its repeat statement.
        throw FileFailure{shown, s.line, s.column, QStringLiteral("repeat 缺少对应的 end")};
    }
    chain_.removeLast();
    chainShown_.removeLast();
}

int Parser::repeatCount(LineReader& r)
{
    r.skipBlanks();
    const int nCol = r.column();
    QString n;
    // The count may come from ${NAME} when its value is known while parsing. A captured value
    // arrives as a marker and is refused.
    if (r.atVariable()) {
        n = r.variable();
        if (n.contains(QChar(script::kVarOpen)))
            throw Failure{nCol, QStringLiteral("repeat 的次数须在运行前确定：不能用运行中捕获的变量")};
        n = n.trimmed();
    } else {
        n = r.word();
    }
    bool ok = false;
    const int count = n.toInt(&ok);
    // 0 is allowed and makes runLength count the body 0 times. '+' is refused because toInt would
    // accept it.
    if (!ok || count < 0 || count > kMaxRepeat || n.startsWith(QLatin1Char('+')))
        throw Failure{nCol,
                      QStringLiteral("repeat 后应是 0 到 %1 的次数（而不是“%2”）").arg(kMaxRepeat).arg(n.left(40))};
    return count;
}

void Parser::include(LineReader& r, const QString& absPath, const QString& shown, int col)
{
    r.skipBlanks();
    const int nameCol = r.column();
    const QString name = r.quoted();
    if (!r.atLineEnd())
        throw Failure{r.column(), QStringLiteral("多余的内容：include 后只写一个带引号的文件名")};
    // The name may use values known while parsing, but not captured ones.
    if (name.isEmpty() || name.contains(QChar(script::kVarOpen)))
        throw Failure{nameCol, QStringLiteral("include 后应是文件名，如 include \"join.at\"")};
    // An empty absPath means the script has no file, so there is no folder to resolve the name
    // against.
    if (absPath.isEmpty())
        throw Failure{col, QStringLiteral("include 需要知道脚本所在的文件夹：请先把脚本保存为文件")};
    if (chain_.size() > kMaxIncludeDepth)
        throw Failure{col, QStringLiteral("include 嵌套太深：最多 %1 层").arg(kMaxIncludeDepth)};
    // The name is resolved against the including file's folder, not the top script's.
    const QString target = QFileInfo(absPath).absoluteDir().absoluteFilePath(name);
    const QString canonical = QFileInfo(target).canonicalFilePath();
    const QString targetShown = baseDir_.relativeFilePath(target);
    // canonical is empty when the file does not exist. The cycle test is then skipped and
    // readScriptFile reports the failure.
    const qsizetype inChain = canonical.isEmpty() ? -1 : chain_.indexOf(canonical);
    if (inChain >= 0)
        throw Failure{nameCol,
                      QStringLiteral("include 形成循环：%1 包含 %2，而 %2 正在被读取（%3）")
                          .arg(shown, targetShown,
                               (chainShown_.mid(inChain) + QStringList{targetShown}).join(QStringLiteral(" → ")))};
    QString text, why;
    if (!readScriptFile(target, &text, &why))
        throw Failure{nameCol, why};
    // Reading a file again decodes it to text, and it is re-encoded to UTF-8 so the same byte
    // checks and limits apply.
    parseFile(text.toUtf8(), canonical, targetShown);
}

void Parser::parseLine(const QString& line, int lineNo, const QString& absPath, const QString& shown, QList<int>& open,
                       int depth)
{
    Q_UNUSED(depth);
    LineReader r(line, values_, captured_);
    // Blank and comment-only lines produce no step.
    if (r.atLineEnd())
        return;
    const int col = r.column();
    const qsizetype stmtStart = r.pos();
    const QString first = r.word();
    ScriptStep step;
    step.line = lineNo;
    step.column = col;
    // Default timeout and case are copied when the step is read, so later timeout or case lines
    // affect only the steps after them.
    step.timeoutMs = defaultTimeout_;
    step.caseName = caseName_;
    // file stays empty for the top script's own steps.
    step.file = chain_.size() > 1 ? shown : QString();
    auto onlyThis = [&] {
        if (!r.atLineEnd())
            throw Failure{r.column(), QStringLiteral("多余的内容：这一行只写 %1").arg(first)};
    };
    auto onOff = [&](const QString& what) {
        r.skipBlanks();
        const int c = r.column();
        const QString w = r.word();
        if (w != QLatin1String("on") && w != QLatin1String("off"))
            throw Failure{c, QStringLiteral("%1 后应是 on 或 off").arg(what)};
        return w == QLatin1String("on") ? 1 : 0;
    };

    // Case-insensitive. The cursor goes back to the start so the whole first word becomes part of
    // the command.
    if (first.startsWith(QLatin1String("AT"), Qt::CaseInsensitive)) {
        r.setPos(stmtStart);
        step.kind = ScriptStep::Kind::Command;
        step.text = r.command();
        checkEncodable(step.text, r, stmtStart, col);
        r.clauses(step, true, true, nullptr);
    } else if (first == QLatin1String("send")) {
        step.kind = ScriptStep::Kind::Send;
        r.skipBlanks();
        const int textCol = r.column();
        const qsizetype textPos = r.pos();
        step.text = r.quoted(true);
        if (step.text.isEmpty())
            throw Failure{textCol, QStringLiteral("send 的文字是空的")};
        checkEncodable(step.text, r, textPos, textCol);
        bool expects = false;
        r.clauses(step, true, true, &expects);
        // A send waits for an answer only when it has an expect, and not is meaningful only then.
        step.awaits = expects;
        if (step.hasNot && !expects)
            throw Failure{col, QStringLiteral("not 需要 send 等待回答：请加上 expect")};
    } else if (first == QLatin1String("expect")) {
        step.kind = ScriptStep::Kind::Expect;
        // The expectation and its capture are read directly, so the clauses after it may only be
        // timeout and not.
        step.expect = r.match();
        r.capture(step);
        r.clauses(step, false, false, nullptr);
    } else if (first == QLatin1String("wait")) {
        step.kind = ScriptStep::Kind::Wait;
        r.skipBlanks();
        step.timeoutMs = r.duration(true);
        onlyThis();
    } else if (first == QLatin1String("timeout")) {
        r.skipBlanks();
        // Changes the default for the following steps and adds no step.
        defaultTimeout_ = r.duration(false);
        if (!r.atLineEnd())
            throw Failure{r.column(), QStringLiteral("多余的内容：timeout 后只写一个时间")};
        return;
    } else if (first == QLatin1String("repeat")) {
        if (open.size() >= kMaxDepth)
            throw Failure{col, QStringLiteral("repeat 嵌套太深：最多 %1 层").arg(kMaxDepth)};
        step.kind = ScriptStep::Kind::RepeatBegin;
        step.count = repeatCount(r);
        onlyThis();
        // The index this step will have once appended, and later popped by its end.
        open.append(int(script.steps.size()));
    } else if (first == QLatin1String("end")) {
        if (open.isEmpty())
            throw Failure{col, QStringLiteral("end 前没有对应的 repeat")};
        onlyThis();
        step.kind = ScriptStep::Kind::RepeatEnd;
        step.jump = open.takeLast();
        // Links both ways: the end's jump is its repeat, and the repeat's jump is this end's
        // index.
        script.steps[step.jump].jump = int(script.steps.size());
    } else if (first == QLatin1String("set")) {
        // The name starts after the three letters of "set" and must be followed by '=' with no
        // blank between.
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
            while (!r.atEnd() && !(r.peek() == QLatin1Char('#') && (r.pos() == 0 || isBlank(line[r.pos() - 1])))) {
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
        // A value cannot depend on a run-time capture, because set is resolved while parsing.
        if (value.contains(QChar(script::kVarOpen)))
            throw Failure{nameCol, QStringLiteral("set 的值不能用运行中捕获的变量：请直接写 ${名字}")};
        if (!r.atLineEnd())
            throw Failure{r.column(), QStringLiteral("多余的内容：值的引号后只能跟 # 注释")};
        // A value given from outside the file wins: the file holds the defaults.
        if (!given_.contains(name)) {
            // Removing the name from captured_ makes later ${NAME} use this value rather than an
            // earlier capture.
            values_.insert(name, value);
            captured_.remove(name);
        }
        return;
    } else if (first == QLatin1String("case")) {
        r.skipBlanks();
        const int nameCol = r.column();
        const QString name = r.quoted().trimmed();
        if (name.isEmpty() || name.contains(QChar(script::kVarOpen)))
            throw Failure{nameCol, QStringLiteral("case 后应是用例名，如 case \"加入网络\"")};
        if (name.size() > 200)
            throw Failure{nameCol, QStringLiteral("用例名太长：最多 200 个字符")};
        if (!r.atLineEnd())
            throw Failure{r.column(), QStringLiteral("多余的内容：case 后只写一个带引号的名字")};
        // Applies to the steps after this line, including those in files included later.
        caseName_ = name;
        return;
    } else if (first == QLatin1String("include")) {
        include(r, absPath, shown, col);
        return;
    } else if (first == QLatin1String("log")) {
        step.kind = ScriptStep::Kind::Log;
        r.skipBlanks();
        step.text = r.quoted();
        onlyThis();
    } else if (first == QLatin1String("flush")) {
        step.kind = ScriptStep::Kind::Flush;
        onlyThis();
    } else if (first == QLatin1String("quiet")) {
        step.kind = ScriptStep::Kind::Quiet;
        r.skipBlanks();
        step.quietMs = r.duration(false);
        // quiet takes only timeout. not is parsed by clauses and refused here.
        r.clauses(step, false, false, nullptr);
        if (step.hasNot)
            throw Failure{col, QStringLiteral("quiet 后只能跟 timeout")};
    } else if (first == QLatin1String("dtr") || first == QLatin1String("rts")) {
        step.kind = ScriptStep::Kind::Line;
        step.action = first == QLatin1String("dtr") ? LineAction::Dtr : LineAction::Rts;
        step.value = onOff(first);
        onlyThis();
    } else if (first == QLatin1String("reset") || first == QLatin1String("download")) {
        step.kind = ScriptStep::Kind::Line;
        step.action = first == QLatin1String("reset") ? LineAction::Reset : LineAction::Download;
        r.clauses(step, false, false, nullptr);
        if (step.hasNot)
            throw Failure{col, QStringLiteral("%1 后只能跟 timeout").arg(first)};
    } else if (first == QLatin1String("baud")) {
        step.kind = ScriptStep::Kind::Line;
        step.action = LineAction::Baud;
        r.skipBlanks();
        const int nCol = r.column();
        const QString n = r.word();
        bool ok = false;
        step.value = n.toInt(&ok);
        // 50 up to kMaxBaud. toInt would accept '+', so it is refused.
        if (!ok || step.value < 50 || step.value > kMaxBaud || n.startsWith(QLatin1Char('+')))
            throw Failure{nCol, QStringLiteral("baud 后应是波特率，如 baud 74880（50 到 %1）").arg(kMaxBaud)};
        onlyThis();
    } else {
        throw Failure{col,
                      QStringLiteral("未知的关键字“%1”：行首应是 AT 命令或 send、expect、wait、timeout、repeat、"
                                     "end、set、case、include、log、flush、quiet、dtr、rts、reset、download、baud")
                          .arg(first.left(40))};
    }
    // Registered after the step is read, so a capture is usable from the next line on.
    if (!step.captureName.isEmpty())
        captured_.insert(step.captureName);
    // The title: the statement without its comment.
    qsizetype to = line.size();
    // The reader stops at the comment or the end of the line. `AT+GMR expect "OK" # ver` gets the
    // title `AT+GMR expect "OK"`.
    r.skipBlanks();
    if (!r.atEnd())
        to = r.pos();
    step.title = r.slice(stmtStart, to).trimmed();
    script.steps.append(step);
}

}  // namespace

bool parseAssignment(const QString& text, QString* name, QString* value)
{
    // Splits at the first '='. A missing '=' or a leading '=' fails.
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

bool parseScript(const QByteArray& bytes, const ScriptValues& given, Script* out, ScriptError* error,
                 const QString& path)
{
    Parser parser(given, path);
    try {
        // The top script is shown with an empty name, and its absolute path is the canonical one,
        // which makes cycle detection match it.
        parser.parseFile(bytes, path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath(), QString());
    } catch (const FileFailure& f) {
        // A whole-file error of the script itself keeps a line: the one the limit was met on.
        int line = f.line;
        // A too-large top script is reported at the line where the byte limit falls: the newlines
        // in the first kMaxBytes bytes, plus one.
        if (line == 0 && f.file.isEmpty() && bytes.size() > kMaxBytes)
            line = int(bytes.left(kMaxBytes).count('\n')) + 1;
        if (error)
            *error = ScriptError{line, f.column, f.message, f.file};
        return false;
    }
    Script& script = parser.script;
    bool any = false;
    // Steps that are only repeat and end do not count as something to run.
    for (const ScriptStep& s : script.steps)
        any = any || (s.kind != ScriptStep::Kind::RepeatBegin && s.kind != ScriptStep::Kind::RepeatEnd);
    if (!any) {
        const int lines = int(bytes.count('\n')) + (bytes.endsWith('\n') || bytes.isEmpty() ? 0 : 1);
        return fail(error, qMax(1, lines), 0,
                    bytes.trimmed().isEmpty() || bytes.trimmed() == "\xEF\xBB\xBF"
                        ? QStringLiteral("脚本是空的：没有要执行的步骤")
                        : QStringLiteral("脚本没有要执行的步骤（只有注释、set 或空的 repeat）"));
    }
    *out = std::move(script);
    return true;
}

bool loadScript(const QString& path, const ScriptValues& given, Script* out, ScriptError* error)
{
    // A read failure becomes a line-0 error, which toString shows as just the message.
    QString text, why;
    if (!readScriptFile(path, &text, &why))
        return fail(error, 0, 0, why);
    return parseScript(text.toUtf8(), given, out, error, path);
}

}  // namespace wn
