/*
 * Runs a parsed script step by step against a serial link, driven from outside: start begins the
 * run, received feeds incoming bytes, advance is called when nextDueMs comes due, and stop or
 * linkFailed end the run. run loops over steps that finish at once and halts at the first step
 * that must wait, recording the wait in phase_ and deadline_. evaluate matches the accumulated
 * buffer_ against the step's expectation, skipping a command's echo and watching for OK or a
 * refusal line. finishStep either schedules a retry or records a StepResult, moves pc_ on and ends
 * the run through finishRun on any status but Passed. busy_ prevents re-entry into run from
 * callbacks, and a link failure reported meanwhile waits in pendingFailure_.
 */
#include "script/runner.h"

namespace wn {

namespace {

// Lines with which the module turns a command down.
bool isFailureLine(const QString& line)
{
    // The whole trimmed line is compared, so ERROR inside other text does not count; lines
    // starting with "busy " are matched by prefix.
    return line == QLatin1String("ERROR") || line == QLatin1String("FAIL") || line == QLatin1String("SEND FAIL")
        || line.startsWith(QLatin1String("busy "));
}

// Whole seconds print as seconds and anything else as milliseconds: 3000 gives "3 s", 1500 gives
// "1500 ms" and 0 gives "0 ms".
QString durationText(qint64 ms)
{
    if (ms >= 1000 && ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

// Past this count the oldest results are dropped, which bounds the memory a long run uses.
constexpr int kMaxResultsKept = 10000;

}  // namespace

QString StepResult::statusText() const
{
    switch (status) {
    case Status::Passed:
        return QStringLiteral("通过");
    case Status::Failed:
        return QStringLiteral("失败");
    case Status::TimedOut:
        return QStringLiteral("超时");
    case Status::Stopped:
        return QStringLiteral("已停止");
    }
    return {};
}

ScriptRunner::ScriptRunner(Script script, IScriptLink& link) : script_(std::move(script)), link_(link)
{
    length_ = script_.runLength();
}

// A second call does nothing; stop uses started_ to tell whether a step may be in progress.
void ScriptRunner::start(qint64 nowMs)
{
    if (started_)
        return;
    started_ = true;
    run(nowMs);
}

// Returns the text at once when it holds no variable opener. Otherwise each kRawByte marker is
// copied together with the character after it, so a raw byte equal to the opener is not read as a
// variable, and each opener-to-closer span is replaced by its captured value. An unknown name
// fails with a reason that names the line whose capture did not match, when unmatched_ records
// one.
bool ScriptRunner::expand(const QString& text, QString* out, QString* why) const
{
    if (!text.contains(QChar(script::kVarOpen))) {
        *out = text;
        return true;
    }
    QString r;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() == script::kRawByte && i + 1 < text.size()) {
            r += text[i];
            r += text[++i];
            continue;
        }
        if (text[i].unicode() != script::kVarOpen) {
            r += text[i];
            continue;
        }
        const qsizetype close = text.indexOf(QChar(script::kVarClose), i);
        const QString name = text.mid(i + 1, close - i - 1);
        i = close;
        const auto it = captured_.constFind(name);
        if (it == captured_.constEnd()) {
            const int line = unmatched_.value(name, 0);
            *why = line > 0 ? QStringLiteral("变量 ${%1} 没有值：第 %2 行的捕获没有匹配").arg(name).arg(line)
                            : QStringLiteral("变量 ${%1} 没有值：捕获它的步骤没有运行").arg(name);
            return false;
        }
        r += *it;
    }
    *out = r;
    return true;
}

// Runs at the start of every attempt of a step, but stepStart_, stepReply_ and onStepStarted
// belong to the first attempt only, so a retried step is reported once with its whole time.
void ScriptRunner::beginStep(qint64 now)
{
    if (attempt_ == 1)
        stepStart_ = now;
    matched_ = false;
    const ScriptStep& s = script_.steps[pc_];
    // A command's answer starts afresh: whatever came before its write (the rest of an earlier
    // answer, unsolicited lines) is never taken for it. A bare expect reads on in what came
    // since the last step.
    if (attempt_ == 1)
        stepReply_ = s.kind == ScriptStep::Kind::Expect ? buffer_.right(kMaxReplyChars) : QString();
    // A command empties buffer_ and looks for its echo afresh. A step that is neither a command
    // nor an expect closes the open answer, so an expect after it does not read on in an older
    // answer.
    if (s.kind == ScriptStep::Kind::Command) {
        buffer_.clear();
        echoSeen_ = false;
        answerOpen_ = true;
    } else if (s.kind != ScriptStep::Kind::Expect) {
        echo_.clear();
        answerOpen_ = false;
    }
    if (onStepStarted && attempt_ == 1)
        onStepStarted(pc_, s);
}

// A line step needs the link's line control and fails at once without it. Reset and Download are
// timed pulses: rather than passing immediately, the step enters Phase::Pulse and is polled until
// the lines are no longer busy or s.timeoutMs runs out.
void ScriptRunner::executeLine(const ScriptStep& s, qint64 now)
{
    IScriptLines* lines = link_.lines();
    QString why;
    if (!lines) {
        finishStep(StepResult::Status::Failed, QStringLiteral("这里不能控制串口的线路"), now);
        return;
    }
    if (!lines->control(s.action, s.value, &why)) {
        finishStep(StepResult::Status::Failed, why, now);
        return;
    }
    if (s.action == LineAction::Reset || s.action == LineAction::Download) {
        // The module restarts with its own echo setting; what it says while booting is kept
        // for the expect that follows.
        echoMode_ = Echo::Unknown;
        phase_ = Phase::Pulse;
        giveUp_ = now + s.timeoutMs;
        // Polls every kPulsePollMs but never past the give-up time: with a 5000 ms timeout the
        // first deadline is now + kPulsePollMs, unless that is later than now + 5000.
        deadline_ = qMin(giveUp_, now + kPulsePollMs);
        pollPulse(now);
        return;
    }
    finishStep(StepResult::Status::Passed, {}, now);
}

// Passes as soon as the lines report not busy or line control is gone, times out at giveUp_, and
// otherwise sets the next poll.
void ScriptRunner::pollPulse(qint64 now)
{
    if (phase_ != Phase::Pulse)
        return;
    const ScriptStep& s = script_.steps[pc_];
    IScriptLines* lines = link_.lines();
    if (!lines || !lines->busy()) {
        finishStep(StepResult::Status::Passed, {}, now);
    } else if (now >= giveUp_) {
        finishStep(StepResult::Status::TimedOut, QStringLiteral("%1 内线路时序没有结束").arg(durationText(s.timeoutMs)),
                   now);
    } else {
        deadline_ = qMin(giveUp_, now + kPulsePollMs);
    }
}

// Loops while the run goes on and no step waits. Steps that finish at once (repeat markers, log,
// flush, failed expansions) go straight on. Every case ends in continue, so the while condition
// rechecks phase_ and outcome_ after each finishStep.
void ScriptRunner::run(qint64 now)
{
    // While busy_ is set, received and advance hold back and linkFailed only notes the failure,
    // since this loop and its callbacks are on the stack.
    busy_ = true;
    while (outcome_ == Outcome::Running && phase_ == Phase::Idle) {
        if (pc_ >= script_.steps.size()) {
            finishRun(Outcome::Passed);
            break;
        }
        const ScriptStep& s = script_.steps[pc_];
        switch (s.kind) {
        case ScriptStep::Kind::RepeatBegin:
            if (s.count == 0) {
                pc_ = s.jump + 1;  // `repeat 0`: the body is skipped
                continue;
            }
            // A loop frame holds the begin index and the passes left; nested repeats stack, and
            // each RepeatEnd acts on the innermost frame.
            loops_.append({pc_, s.count});
            ++pc_;
            continue;
        case ScriptStep::Kind::RepeatEnd:
            // Example: repeat 3 pushes left = 3; the first two ends count down to 2 and 1 and jump
            // back past the begin, and the third reaches 0 and pops, so the body runs three times.
            if (--loops_.last().left > 0) {
                pc_ = loops_.last().begin + 1;
            } else {
                loops_.removeLast();
                ++pc_;
            }
            continue;
        case ScriptStep::Kind::Wait:
            beginStep(now);
            phase_ = Phase::Waiting;
            deadline_ = now + s.timeoutMs;
            // A zero wait passes at once; finishStep sets phase_ back to Idle, so the loop moves
            // on.
            if (s.timeoutMs == 0)
                finishStep(StepResult::Status::Passed, {}, now);
            continue;
        case ScriptStep::Kind::Command:
        case ScriptStep::Kind::Send: {
            beginStep(now);
            const bool command = s.kind == ScriptStep::Kind::Command;
            QString why, text;
            // The text and the expectation are both expanded now, with the values captured so far.
            if (!expand(s.text, &text, &why) || !expand(s.expect.text, &expectText_, &why)) {
                finishStep(StepResult::Status::Failed, why, now);
                continue;
            }
            // Checked after expansion, because a command goes out as one line with CRLF appended,
            // and an embedded line break would split it.
            if (command && (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))) {
                finishStep(StepResult::Status::Failed, QStringLiteral("捕获的值含有换行，会成为另一条命令：不发送"),
                           now);
                continue;
            }
            currentText_ = text;
            // The echo to look for is the command as sent, trimmed; a send looks for no echo.
            echo_ = command ? text.trimmed() : QString();
            bool sent;
            if (!command && text.contains(QChar(script::kRawByte))) {
                // Bytes above 7F go as they are; the text around them in the code page.
                QByteArray bytes;
                QString run;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    // Each marker and the character after it become one byte holding that
                    // character's code; the text run before it is encoded first.
                    if (text[i].unicode() == script::kRawByte && i + 1 < text.size()) {
                        bytes += encodeText(run);
                        run.clear();
                        bytes += char(text[++i].unicode());
                    } else {
                        run += text[i];
                    }
                }
                bytes += encodeText(run);
                sent = link_.sendBytes(bytes, &why);
            } else {
                sent = link_.send(command ? text + QStringLiteral("\r\n") : text, &why);
            }
            // A link failure reported during this loop, for instance by a callback under send,
            // takes precedence over the send's own result.
            if (!pendingFailure_.isEmpty() || !sent) {
                finishStep(StepResult::Status::Failed, pendingFailure_.isEmpty() ? why : pendingFailure_, now);
                continue;
            }
            // A send without awaits is done once written; a command always waits for an answer.
            if (!command && !s.awaits) {
                finishStep(StepResult::Status::Passed, {}, now);
                continue;
            }
            // evaluate runs at once, since text already in the buffer may meet the expectation.
            phase_ = Phase::Awaiting;
            deadline_ = now + s.timeoutMs;
            evaluate(now);
            continue;
        }
        case ScriptStep::Kind::Expect: {
            beginStep(now);
            QString why;
            if (!expand(s.expect.text, &expectText_, &why)) {
                finishStep(StepResult::Status::Failed, why, now);
                continue;
            }
            phase_ = Phase::Awaiting;
            deadline_ = now + s.timeoutMs;
            evaluate(now);
            continue;
        }
        case ScriptStep::Kind::Log: {
            beginStep(now);
            QString why, text;
            if (!expand(s.text, &text, &why)) {
                finishStep(StepResult::Status::Failed, why, now);
                continue;
            }
            logText_ = text;
            finishStep(StepResult::Status::Passed, {}, now);
            continue;
        }
        case ScriptStep::Kind::Flush:
            beginStep(now);
            buffer_.clear();
            answerOpen_ = false;
            finishStep(StepResult::Status::Passed, {}, now);
            continue;
        case ScriptStep::Kind::Quiet:
            beginStep(now);
            phase_ = Phase::Quiet;
            // Each received chunk pushes quietUntil_ forward, and giveUp_ bounds the whole step.
            // Example: quiet 500 with timeout 5000 gives up 5500 ms after the start if the data
            // never pauses for 500 ms.
            quietUntil_ = now + s.quietMs;
            giveUp_ = now + s.quietMs + s.timeoutMs;
            deadline_ = quietUntil_;
            continue;
        case ScriptStep::Kind::Line:
            beginStep(now);
            executeLine(s, now);
            continue;
        }
    }
    busy_ = false;
    // A failure that arrived while busy and left a step waiting is applied here, once the loop has
    // unwound.
    if (!pendingFailure_.isEmpty() && outcome_ == Outcome::Running && phase_ != Phase::Idle)
        finishStep(StepResult::Status::Failed, pendingFailure_, now);
}

// Ends one attempt. For a command it updates the echo model first: a passed ATE0 or ATE1 sets echo
// directly, AT+RST or AT+RESTORE makes it unknown, a seen echo marks it on, and a result with the
// echo already given up marks it off. It then either schedules another try or records the result
// and moves on.
void ScriptRunner::finishStep(StepResult::Status status, const QString& detail, qint64 now, bool retryable)
{
    const ScriptStep& s = script_.steps[pc_];
    if (s.kind == ScriptStep::Kind::Command) {
        // What the module does with echo, for the next command's answer.
        const QString cmd = currentText_.trimmed().toUpper();
        if (status == StepResult::Status::Passed && (cmd == QLatin1String("ATE0") || cmd == QLatin1String("ATE1")))
            echoMode_ = cmd == QLatin1String("ATE1") ? Echo::On : Echo::Off;
        else if (cmd.startsWith(QLatin1String("AT+RST")) || cmd.startsWith(QLatin1String("AT+RESTORE")))
            echoMode_ = Echo::Unknown;  // the module restarts with its default
        else if (echoSeen_)
            echoMode_ = Echo::On;
        else if (status == StepResult::Status::Passed || status == StepResult::Status::Failed)
            echoMode_ = echo_.isEmpty() ? Echo::Off : echoMode_;
        else if (echoMode_ == Echo::On)
            echoMode_ = Echo::Unknown;  // no echo in a whole step: look again next time
    }
    matched_ = false;
    echo_.clear();
    // evaluate passes retryable for refusals, forbidden text and timeouts. Example: retries 2
    // allows three attempts, where attempts 1 and 2 may retry and attempt 3 is final.
    if (retryable && status != StepResult::Status::Passed && attempt_ <= s.retries) {
        // Tried again after the pause; the failure is kept for the report if no try passes.
        ++attempt_;
        lastTryFailure_ = detail;
        if (s.retryWaitMs > 0) {
            phase_ = Phase::RetryPause;
            deadline_ = now + s.retryWaitMs;
        } else {
            phase_ = Phase::Idle;
            // With no pause the retry starts in the same run loop, because phase_ is Idle again
            // and pc_ has not moved.
            deadline_ = -1;
        }
        return;
    }
    StepResult r;
    r.status = status;
    r.index = pc_;
    r.line = s.line;
    r.title = s.title;
    r.detail = detail;
    // After retries the detail gives the attempt count and, for a pass, the failure of the try
    // before.
    if (attempt_ > 1)
        r.detail = status == StepResult::Status::Passed
            ? QStringLiteral("第 %1 次尝试通过（上次：%2）").arg(attempt_).arg(lastTryFailure_)
            : QStringLiteral("%1（共试 %2 次）").arg(detail).arg(attempt_);
    r.reply = stepReply_.trimmed();
    r.startMs = stepStart_;
    r.elapsedMs = now - stepStart_;
    r.file = s.file;
    r.caseName = s.caseName;
    r.attempts = attempt_;
    if (s.kind == ScriptStep::Kind::Command && answerTime)
        r.answerMs = answerTime();
    if (s.kind == ScriptStep::Kind::Log)
        r.log = logText_;
    if (results_.size() >= kMaxResultsKept)
        results_.removeFirst();
    results_.append(r);
    // What is kept of a passed step is its line and time: its reply is told once (to
    // onStepFinished) and not held for every step of a long run.
    if (r.passed())
        results_.last().reply.clear();
    // done_ counts recorded steps only, not retried attempts or repeat markers.
    ++done_;
    attempt_ = 1;
    logText_.clear();
    phase_ = Phase::Idle;
    deadline_ = -1;
    ++pc_;
    if (onStepFinished)
        onStepFinished(r);
    // Any final result other than Passed ends the whole run, after onStepFinished has already been
    // called.
    if (status == StepResult::Status::Stopped)
        finishRun(Outcome::Stopped);
    else if (status != StepResult::Status::Passed)
        finishRun(Outcome::Failed);
}

// Only the first outcome counts, so onFinished fires once; a later call, such as stop after a
// failure, is ignored.
void ScriptRunner::finishRun(Outcome outcome)
{
    if (outcome_ != Outcome::Running)
        return;
    outcome_ = outcome;
    phase_ = Phase::Idle;
    deadline_ = -1;
    if (onFinished)
        onFinished(outcome);
}

// buffer_ holds what is still to be matched and stepReply_ what the report shows. Both are cut
// from the front, keeping the newest kMaxBufferChars and kMaxReplyChars characters.
void ScriptRunner::takeText(const QString& text)
{
    buffer_ += text;
    if (buffer_.size() > kMaxBufferChars)
        buffer_.remove(0, buffer_.size() - kMaxBufferChars);
    stepReply_ += text;
    if (stepReply_.size() > kMaxReplyChars)
        stepReply_.remove(0, stepReply_.size() - kMaxReplyChars);
}

// Returns whether the answer can be read yet. Waiting for the echo ends once the echo is found, or
// once a complete first line shows it is not coming while echo is not known to be on.
bool ScriptRunner::passEcho()
{
    if (echo_.isEmpty())
        return true;
    // The echo may come after stale bytes (a late line of the previous answer): look for it on
    // every complete line, and drop it with all that came before.
    qsizetype pos = 0;
    bool firstLine = true;
    for (;;) {
        const qsizetype nl = buffer_.indexOf(QLatin1Char('\n'), pos);
        if (nl < 0)
            break;
        if (QStringView(buffer_).mid(pos, nl - pos).trimmed() == echo_) {
            buffer_.remove(0, nl + 1);
            echo_.clear();
            echoSeen_ = true;
            return true;
        }
        if (firstLine && echoMode_ != Echo::On) {
            // The first line is not the echo: the echo is off (or unknown), the answer has begun.
            echo_.clear();
            return true;
        }
        firstLine = false;
        pos = nl + 1;
    }
    if (echoMode_ == Echo::On)
        return false;  // the answer opens with the echo
    // Example: with echo "AT", a buffer of "A" or "AT\r" is a prefix of "AT\r\n", so it may still
    // become the echo and reading waits.
    if (firstLine && (echo_ + QStringLiteral("\r\n")).startsWith(buffer_))
        return false;  // may still be the echo
    // A partial first line that cannot be the echo means the answer has begun without one.
    if (firstLine && !buffer_.isEmpty())
        echo_.clear();
    return echo_.isEmpty();
}

// True when the next step is an expect, which then reads the rest of this command's answer instead
// of this step waiting for its final line.
bool ScriptRunner::continuedByExpect() const
{
    return pc_ + 1 < script_.steps.size() && script_.steps[pc_ + 1].kind == ScriptStep::Kind::Expect;
}

// Only complete lines are searched for OK and refusals, but text and regex expectations match
// anywhere in the buffer, partial lines included. matched_ marks a step whose expectation was met
// and which now waits only for the final line.
void ScriptRunner::evaluate(qint64 now)
{
    if (phase_ != Phase::Awaiting)
        return;
    const ScriptStep& s = script_.steps[pc_];
    const bool open = passEcho();
    const QString expected = s.expect.kind == ScriptMatch::Kind::Text
        ? QLatin1Char('"') + expectText_ + QLatin1Char('"')
        : s.expect.describe();

    // The first final line of the answer (OK, or the module's refusal) and where the
    // expectation matched, in what is left of the buffer.
    qsizetype okStart = -1, okEnd = -1, failStart = -1, failEnd = -1;
    QString failLine;
    qsizetype matchStart = -1, matchEnd = -1;
    QRegularExpressionMatch regexMatch;
    if (open) {
        if (s.hasNot) {
            // What must not be seen, anywhere in the step's answer so far.
            const QRegularExpressionMatch bad = s.notMatch.regex.match(buffer_);
            if (bad.hasMatch()) {
                const QString seen = bad.captured(0).left(80);
                // The offending text is consumed, so a retry does not see it again.
                buffer_.remove(0, bad.capturedEnd());
                finishStep(StepResult::Status::Failed,
                           QStringLiteral("出现了不应出现的 %1（“%2”）").arg(s.notMatch.describe(), seen), now, true);
                return;
            }
        }
        // Only the first final line counts; anything after it belongs to a later answer.
        qsizetype pos = 0;
        for (;;) {
            const qsizetype nl = buffer_.indexOf(QLatin1Char('\n'), pos);
            if (nl < 0)
                break;
            const QString line = buffer_.mid(pos, nl - pos).trimmed();
            if (line == QLatin1String("OK")) {
                okStart = pos;
                okEnd = nl + 1;
                break;
            }
            if (isFailureLine(line)) {
                failStart = pos;
                failEnd = nl + 1;
                failLine = line;
                break;
            }
            pos = nl + 1;
        }
        if (!matched_) {
            // An OK expectation takes the OK line found by the scan above.
            if (s.expect.kind == ScriptMatch::Kind::Ok) {
                matchStart = okStart;
                matchEnd = okEnd;
            } else if (s.expect.kind == ScriptMatch::Kind::Text) {
                matchStart = buffer_.indexOf(expectText_);
                if (matchStart >= 0)
                    matchEnd = matchStart + expectText_.size();
            } else {
                regexMatch = s.expect.regex.match(buffer_);
                if (regexMatch.hasMatch()) {
                    matchStart = regexMatch.capturedStart();
                    matchEnd = regexMatch.capturedEnd();
                }
            }
        }
    }

    if (matched_) {
        // The expectation was met: read on to the answer's final line.
        if (failStart >= 0) {
            buffer_.remove(0, failEnd);
            answerOpen_ = false;
            finishStep(StepResult::Status::Failed,
                       QStringLiteral("等到了 %1，但模块随后回答“%2”").arg(expected, failLine), now, true);
        } else if (okStart >= 0) {
            buffer_.remove(0, okEnd);
            answerOpen_ = false;
            finishStep(StepResult::Status::Passed, {}, now);
        } else if (now >= deadline_) {
            // An answer without a final line: the expectation held and nothing refused it.
            finishStep(StepResult::Status::Passed, {}, now);
        }
        return;
    }

    // A refusal that came before the match decides, unless the match is the refusal itself
    // (expect "ERROR" on purpose).
    const bool refusedFirst = failStart >= 0 && (matchStart < 0 || matchStart >= failEnd);
    // Example: expect "ERROR" with buffer "ERROR\r\n" gives matchStart 0, before failEnd 7, so the
    // line counts as a match and not as a refusal.
    if (refusedFirst) {
        buffer_.remove(0, failEnd);
        answerOpen_ = false;
        finishStep(StepResult::Status::Failed, QStringLiteral("模块回答“%1”").arg(failLine), now, true);
        return;
    }
    if (matchStart >= 0) {
        if (!s.captureName.isEmpty()) {
            // The first group; a group that took no part leaves the value unset.
            if (regexMatch.capturedStart(1) >= 0) {
                captured_.insert(s.captureName, regexMatch.captured(1));
                unmatched_.remove(s.captureName);
            } else {
                captured_.remove(s.captureName);
                // unmatched_ keeps the line, so a later use of the variable can report which
                // capture failed.
                unmatched_.insert(s.captureName, s.line);
            }
        }
        // Only one of OK and refusal can be set, because the scan stops at the first final line.
        const qsizetype finalStart = okStart >= 0 ? okStart : failStart;
        const qsizetype finalEnd = okStart >= 0 ? okEnd : failEnd;
        if (finalStart >= 0 && finalStart < matchEnd) {
            // The final line came first or is the match itself: the answer is complete.
            buffer_.remove(0, qMax(matchEnd, finalEnd));
            answerOpen_ = false;
            finishStep(StepResult::Status::Passed, {}, now);
            return;
        }
        buffer_.remove(0, matchEnd);
        // A command's answer (or the expect that ends its continuation) still has its final
        // line to come; a bare expect on the next line reads on in this answer instead. What a
        // send is answered with has no final line of its own beyond the one expected.
        const bool readOn = answerOpen_ && s.kind != ScriptStep::Kind::Send && !continuedByExpect();
        if (!readOn) {
            finishStep(StepResult::Status::Passed, {}, now);
            return;
        }
        // With matched_ set the step waits only for OK or a refusal; the recursive call finishes
        // at once if one is already buffered.
        matched_ = true;
        evaluate(now);  // the final line may be here already
        return;
    }
    // The deadline is checked last, so an answer that arrives in the same call as the deadline
    // still counts.
    if (now >= deadline_)
        finishStep(StepResult::Status::TimedOut,
                   QStringLiteral("%1 内没有等到 %2").arg(durationText(s.timeoutMs), expected), now, true);
}

// Incoming bytes are decoded and buffered even while busy_, so text arriving during a send is
// kept; only its evaluation waits for the run loop.
void ScriptRunner::received(const QByteArray& bytes, qint64 nowMs)
{
    if (!running())
        return;
    takeText(decoder_.decode(bytes));
    if (phase_ == Phase::Quiet) {
        // In a quiet step any data restarts the quiet interval, capped by giveUp_.
        quietUntil_ = nowMs + script_.steps[pc_].quietMs;
        deadline_ = qMin(quietUntil_, giveUp_);
    }
    if (busy_)
        return;
    evaluate(nowMs);
    // When a step finished here, run starts the following steps at once.
    if (phase_ == Phase::Idle)
        run(nowMs);
}

void ScriptRunner::advance(qint64 nowMs)
{
    // Does nothing while busy_ or before deadline_; a deadline of -1 means no step is timed.
    if (!running() || busy_ || deadline_ < 0 || nowMs < deadline_)
        return;
    switch (phase_) {
    case Phase::Waiting:
        finishStep(StepResult::Status::Passed, {}, nowMs);
        break;
    case Phase::RetryPause:
        // The retry pause ends by going back to Idle with attempt_ already raised, so run enters
        // the same step again.
        phase_ = Phase::Idle;
        deadline_ = -1;
        break;
    case Phase::Quiet:
        // Both limits are checked, because deadline_ is only the earlier of quietUntil_ and
        // giveUp_.
        if (nowMs >= quietUntil_)
            finishStep(StepResult::Status::Passed, {}, nowMs);
        else if (nowMs >= giveUp_)
            finishStep(StepResult::Status::TimedOut,
                       QStringLiteral("%1 内一直有数据到来，没有安静 %2")
                           .arg(durationText(giveUp_ - stepStart_), durationText(script_.steps[pc_].quietMs)),
                       nowMs);
        break;
    case Phase::Pulse:
        pollPulse(nowMs);
        break;
    case Phase::Awaiting:
        evaluate(nowMs);
        break;
    case Phase::Idle:
        break;
    }
    if (phase_ == Phase::Idle)
        run(nowMs);
}

// A step in progress is recorded as Stopped, which itself ends the run, so the finishRun call
// after it does nothing.
void ScriptRunner::stop(qint64 nowMs)
{
    if (outcome_ != Outcome::Running)
        return;
    if (started_ && phase_ != Phase::Idle)
        finishStep(StepResult::Status::Stopped, QStringLiteral("运行被停止"), nowMs);
    finishRun(Outcome::Stopped);
}

void ScriptRunner::linkFailed(const QString& why, qint64 nowMs)
{
    if (!running())
        return;
    // While run is on the stack the failure is only noted, keeping the first, and applied when the
    // loop unwinds; otherwise a waiting step fails now and the run ends Failed.
    if (busy_) {
        if (pendingFailure_.isEmpty())
            pendingFailure_ = why;
        return;
    }
    if (phase_ != Phase::Idle)
        finishStep(StepResult::Status::Failed, why, nowMs);
    finishRun(Outcome::Failed);
}

// The time at which the caller should next call advance, or -1 when no step is timed or the run is
// over.
qint64 ScriptRunner::nextDueMs() const
{
    return running() && phase_ != Phase::Idle ? deadline_ : -1;
}

}  // namespace wn
