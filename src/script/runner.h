#pragma once
// Runs a parsed script: a pure state machine over a link that sends text, the bytes the port
// received and the time, the way the simulated module is driven. No I/O and no clock of its
// own: the owner feeds arrivals and the time, and calls advance() when nextDueMs() comes.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

#include "platform/code_page.h"
#include "script/script.h"

namespace wn {

// The port's lines and rate, for dtr, rts, reset, download and baud: the window's and the
// headless run's line control in the product, a fake in tests.
class IScriptLines {
public:
    virtual ~IScriptLines() = default;
    // Dtr, Rts: value 1 on, 0 off. Reset, Download: starts the pulse (busy() until it ends).
    // Baud: reopens the port at the rate `value`. False when it cannot, with the reason.
    virtual bool control(LineAction action, int value, QString* why) = 0;
    // A pulse is still playing.
    virtual bool busy() const = 0;
};

// Where the runner's text goes: the console's send road in the product, a fake in tests.
class IScriptLink {
public:
    virtual ~IScriptLink() = default;
    // Sends the text as it is (the runner adds the line end of a command). False when nothing
    // went out, with the reason in *why.
    virtual bool send(const QString& text, QString* why) = 0;
    // Sends bytes as they are (a send with bytes above 7F).
    virtual bool sendBytes(const QByteArray& bytes, QString* why)
    {
        Q_UNUSED(bytes);
        *why = QStringLiteral("这里不能发送任意字节");
        return false;
    }
    // The port's lines; none: line statements fail saying so.
    virtual IScriptLines* lines() { return nullptr; }
};

struct StepResult {
    enum class Status { Passed, Failed, TimedOut, Stopped };
    Status status = Status::Passed;
    int index = 0;  // into Script::steps
    int line = 0;
    QString title;
    QString detail;  // why it failed, in words
    QString reply;  // what the module said during the step (bounded)
    qint64 startMs = 0;
    qint64 elapsedMs = 0;
    QString file;  // the included file the step came from; empty: the script itself
    QString caseName;  // the step's `case`; empty: the file's own case
    QString log;  // a `log` statement: its text, values filled in
    int attempts = 1;  // tries it took (retry)
    qint64 answerMs = -1;  // a command's answer time (last byte written to final line); -1: not known
    bool passed() const { return status == Status::Passed; }
    // "✓" or "✗"; a timed-out step also "✗".
    QString mark() const { return passed() ? QStringLiteral("✓") : QStringLiteral("✗"); }
    QString statusText() const;  // "通过", "失败", "超时", "已停止"
};

class ScriptRunner {
public:
    enum class Outcome { Running, Passed, Failed, Stopped };
    // What a step's reply keeps at most, and how much received text is held for matching.
    static constexpr int kMaxReplyChars = 4000;
    static constexpr int kMaxBufferChars = 64 * 1024;
    // How often a pulse (reset, download) is asked whether it has ended.
    static constexpr int kPulsePollMs = 10;

    ScriptRunner(Script script, IScriptLink& link);

    std::function<void(int index, const ScriptStep& step)> onStepStarted;
    std::function<void(const StepResult&)> onStepFinished;
    std::function<void(Outcome)> onFinished;
    // Asked as a command step ends: the answer time of its command, -1 when it has none (yet).
    std::function<qint64()> answerTime;

    void start(qint64 nowMs);
    // Bytes the port received (all of them, as read).
    void received(const QByteArray& bytes, qint64 nowMs);
    // Time passed: ends waits and timeouts due by nowMs.
    void advance(qint64 nowMs);
    // The user stopped the run: the current step ends "已停止".
    void stop(qint64 nowMs);
    // The port failed or closed under the run: the current step fails with the reason.
    void linkFailed(const QString& why, qint64 nowMs);

    // When advance() next has something to do; -1: nothing is timed.
    qint64 nextDueMs() const;
    Outcome outcome() const { return outcome_; }
    bool running() const { return outcome_ == Outcome::Running && started_; }
    const Script& script() const { return script_; }
    const QList<StepResult>& results() const { return results_; }
    qint64 stepsDone() const { return done_; }
    qint64 runLength() const { return length_; }

private:
    enum class Phase { Idle, Waiting, Awaiting, Quiet, Pulse, RetryPause };
    // Whether the module repeats what it is sent, as last seen: a command's answer opens after
    // its echo while the echo is on; otherwise the first line tells.
    enum class Echo { Unknown, On, Off };
    struct Loop {
        int begin;
        int left;
    };

    void run(qint64 now);  // executes steps until one waits or the run ends
    void beginStep(qint64 now);
    // `retryable`: a failure the module's answer decided, which `retry` may try again.
    void finishStep(StepResult::Status status, const QString& detail, qint64 now, bool retryable = false);
    void finishRun(Outcome outcome);
    // Looks at what arrived for the awaited step; ends it when the reply decides.
    void evaluate(qint64 now);
    // Drops the command's echo and whatever came before it; false while the echo may still come.
    bool passEcho();
    // The next step is a bare expect that reads on in the same answer.
    bool continuedByExpect() const;
    void takeText(const QString& text);
    // The step's text with captured values filled in; false (with the reason) when a value is
    // missing because its capture did not match.
    bool expand(const QString& text, QString* out, QString* why) const;
    void executeLine(const ScriptStep& s, qint64 now);
    void pollPulse(qint64 now);

    Script script_;
    IScriptLink& link_;
    Outcome outcome_ = Outcome::Running;
    bool started_ = false;
    bool busy_ = false;  // inside run(): arrivals are only buffered
    QString pendingFailure_;
    int pc_ = 0;
    QList<Loop> loops_;
    Phase phase_ = Phase::Idle;
    qint64 deadline_ = -1;
    qint64 stepStart_ = 0;
    QString buffer_;  // received text not yet consumed by a step
    QString stepReply_;  // what arrived since the step began
    QString echo_;  // the command's echo, dropped from the reply once
    bool echoSeen_ = false;
    Echo echoMode_ = Echo::Unknown;
    // The last command's answer has not yet shown its final line (OK, ERROR, …): an expect that
    // matched before it reads on to that line, so the next step starts clean.
    bool answerOpen_ = false;
    bool matched_ = false;  // the awaited step's expectation was met; its final line is awaited
    QString currentText_;  // the awaited command's text, values filled in (its echo)
    QString expectText_;  // the awaited text expectation, values filled in
    QHash<QString, QString> captured_;  // values captured while running
    QHash<QString, int> unmatched_;  // captures that did not match: the line that tried
    int attempt_ = 1;  // of the current step (retry)
    QString lastTryFailure_;  // why the last try failed (retry)
    QString logText_;  // a log statement's text, values filled in
    qint64 quietUntil_ = 0;  // Quiet: when the line will have been quiet long enough
    qint64 giveUp_ = 0;  // Quiet, Pulse: the end of the step's time
    StreamDecoder decoder_;
    QList<StepResult> results_;
    qint64 done_ = 0;
    qint64 length_ = 0;
};

}  // namespace wn
