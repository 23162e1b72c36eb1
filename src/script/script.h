#pragma once
// The AT-script language: one statement a line.
//
//   AT+CWMODE=1                      a command: sent with CR LF, passes on "OK"
//   AT+RST   expect "ready" timeout 5s
//   expect /\+IPD,\d+:/              waits for text or a regular expression
//   send "hello\r\n"                 raw text, no line end added
//   wait 200ms
//   timeout 3s                       the default for the steps that follow
//   repeat 3 … end                   nests
//   set NAME=value, then ${NAME}     values may come from outside the file
//   # comment
//
// The whole file is checked, and every ${NAME} replaced, before anything is sent: an error
// names its line and column. Parsing is iterative and bounded (size, line length, nesting),
// so no input can exhaust the stack or the memory.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

namespace wn {

struct ScriptMatch {
    enum class Kind { Ok, Text, Regex };  // Ok: the default, a line "OK"
    Kind kind = Kind::Ok;
    QString text;  // Text: found anywhere in the reply; Regex: the pattern as written
    QRegularExpression regex;
    QString describe() const;  // "OK", "\"ready\"", "/re/"
};

struct ScriptStep {
    enum class Kind { Command, Send, Expect, Wait, RepeatBegin, RepeatEnd };
    Kind kind = Kind::Command;
    int line = 0;
    int column = 0;
    // The statement as written, ${NAME} left unexpanded: what reports show, so a password given
    // from outside the file never appears in a report.
    QString title;
    QString text;  // Command: the command without its line end; Send: the bytes' text
    // Send: whether anything is awaited after it (otherwise the step passes once written).
    bool awaits = true;
    ScriptMatch expect;
    int timeoutMs = 0;  // Command, Send, Expect: how long to wait; Wait: how long to wait
    int count = 0;  // RepeatBegin
    int jump = -1;  // RepeatBegin: index of its end; RepeatEnd: index of its begin
};

struct Script {
    QList<ScriptStep> steps;
    // Steps a full run executes (repeats expanded, saturating at INT64_MAX / 2).
    qint64 runLength() const;
};

struct ScriptError {
    int line = 0;  // 0: about the whole file
    int column = 0;  // 0: about the whole line
    QString message;
    QString toString() const;  // "第 3 行第 14 列：…"
};

namespace script_limits {
inline constexpr qint64 kMaxBytes = 1024 * 1024;
inline constexpr int kMaxLineChars = 4096;
inline constexpr int kMaxDepth = 32;
inline constexpr int kMaxRepeat = 1000000;
inline constexpr int kMaxDurationMs = 3600 * 1000;
inline constexpr int kDefaultTimeoutMs = 2000;
inline constexpr int kMaxValueChars = 1024;
}  // namespace script_limits

// Values given from outside the file (--set, a prompt) win over the file's own `set`.
using ScriptValues = QHash<QString, QString>;

// Parses the text of a script file (UTF-8). False with *error filled when it cannot run.
bool parseScript(const QByteArray& bytes, const ScriptValues& given, Script* out, ScriptError* error);
// Reads and parses a file; a file that cannot be read is an error without a line.
bool loadScript(const QString& path, const ScriptValues& given, Script* out, ScriptError* error);

// "NAME=VALUE" as given on a command line; false when NAME is not a valid name.
bool parseAssignment(const QString& text, QString* name, QString* value);

}  // namespace wn
