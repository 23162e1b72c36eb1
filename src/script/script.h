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
// and for a bring-up:
//
//   AT+CIFSR expect /STAIP,"([0-9.]+)"/ -> IP    the first group into ${IP}, for later lines
//   AT+CWJAP=… expect "WIFI GOT IP" retry 3 wait 2s   tried again when it fails
//   AT+CWJAP=… not /FAIL|DISCONNECT/ the step fails when that arrives in its answer
//   dtr on|off, rts on|off, reset, download, baud 74880     the port's lines and rate
//   include "other.at"               its steps here (relative to this file)
//   case "name"                      the following steps form one case of the report
//   repeat ${N} … end, repeat 0 … end
//   send "\xFF"                      any byte 00–FF
//   log "address ${IP}"              a line into the report
//   flush                            drops what has arrived so far
//   quiet 200ms                      waits until nothing arrives for that long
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

// What a line-control statement does to the port.
enum class LineAction { Dtr, Rts, Reset, Download, Baud };

struct ScriptStep {
    enum class Kind { Command, Send, Expect, Wait, RepeatBegin, RepeatEnd, Log, Flush, Quiet, Line };
    Kind kind = Kind::Command;
    int line = 0;
    int column = 0;
    QString file;  // the included file the step came from (as written); empty: the script itself
    // The `case` the step belongs to; empty: the file's own case (steps before the first `case`).
    QString caseName;
    // The statement as written, ${NAME} left unexpanded: what reports show, so a password given
    // from outside the file never appears in a report.
    QString title;
    // Command: the command without its line end; Send: the bytes' text; Log: the text. Values
    // captured while running are marked in it (see script::kVarOpen) and filled in at run time;
    // in a send, a byte above 7F is marked by script::kRawByte followed by the byte's value.
    QString text;
    // Send: whether anything is awaited after it (otherwise the step passes once written).
    bool awaits = true;
    ScriptMatch expect;
    int timeoutMs = 0;  // Command, Send, Expect: how long to wait; Wait: how long to wait
    int count = 0;  // RepeatBegin (0: the body is skipped)
    int jump = -1;  // RepeatBegin: index of its end; RepeatEnd: index of its begin
    QString captureName;  // `-> NAME`: the expectation's first group goes into ${NAME}
    bool hasNot = false;  // `not /re/`: the step fails when this arrives in its answer
    ScriptMatch notMatch;
    int retries = 0;  // `retry N`: tries again up to N times when it fails
    int retryWaitMs = 0;  // `retry N wait T`: the pause before each try again
    int quietMs = 0;  // Quiet: how long nothing must arrive (timeoutMs: how long to try)
    LineAction action = LineAction::Dtr;  // Line
    int value = 0;  // Line: 1 on / 0 off for Dtr and Rts, the rate for Baud
};

namespace script {
// Markers inside step texts (noncharacters, refused in a script's own text).
inline constexpr char16_t kVarOpen = 0xFDD0;  // kVarOpen NAME kVarClose: a captured value
inline constexpr char16_t kVarClose = 0xFDD1;
inline constexpr char16_t kRawByte = 0xFDD2;  // followed by a character whose code is the byte
}  // namespace script

struct Script {
    QList<ScriptStep> steps;
    // Steps a full run executes (repeats expanded, saturating at INT64_MAX / 2).
    qint64 runLength() const;
};

struct ScriptError {
    int line = 0;  // 0: about the whole file
    int column = 0;  // 0: about the whole line; otherwise in characters, as an editor counts
    QString message;
    QString file;  // the included file the error is in (as written); empty: the script itself
    QString toString() const;  // "第 3 行第 14 列：…", "other.at 第 3 行：…"
};

namespace script_limits {
inline constexpr qint64 kMaxBytes = 1024 * 1024;
inline constexpr int kMaxLineChars = 4096;
inline constexpr int kMaxDepth = 32;
inline constexpr int kMaxRepeat = 1000000;
inline constexpr int kMaxDurationMs = 3600 * 1000;
inline constexpr int kDefaultTimeoutMs = 2000;
inline constexpr int kMaxValueChars = 1024;
inline constexpr int kMaxIncludeDepth = 8;
// All the files of one script together (includes repeated count each time).
inline constexpr qint64 kMaxTotalBytes = 8 * 1024 * 1024;
inline constexpr int kMaxRetries = 100;
inline constexpr int kMaxBaud = 12000000;
}  // namespace script_limits

// Values given from outside the file (--set, a prompt) win over the file's own `set`.
using ScriptValues = QHash<QString, QString>;

// Parses the text of a script file (UTF-8). False with *error filled when it cannot run.
// `path`: the script's own file, which `include` is relative to; without one, `include` is
// refused.
bool parseScript(const QByteArray& bytes, const ScriptValues& given, Script* out, ScriptError* error,
                 const QString& path = QString());
// Reads and parses a file; a file that cannot be read is an error without a line.
bool loadScript(const QString& path, const ScriptValues& given, Script* out, ScriptError* error);

// "NAME=VALUE" as given on a command line; false when NAME is not a valid name.
bool parseAssignment(const QString& text, QString* name, QString* value);

}  // namespace wn
