#include "script/runner.h"

namespace wn {

namespace {

// Lines with which the module turns a command down.
bool isFailureLine(const QString& line)
{
    return line == QLatin1String("ERROR") || line == QLatin1String("FAIL") || line == QLatin1String("SEND FAIL")
        || line.startsWith(QLatin1String("busy "));
}

QString durationText(qint64 ms)
{
    if (ms >= 1000 && ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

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

void ScriptRunner::start(qint64 nowMs)
{
    if (started_)
        return;
    started_ = true;
    run(nowMs);
}

void ScriptRunner::beginStep(qint64 now)
{
    stepStart_ = now;
    matched_ = false;
    const ScriptStep& s = script_.steps[pc_];
    // A command's answer starts afresh: whatever came before its write (the rest of an earlier
    // answer, unsolicited lines) is never taken for it. A bare expect reads on in what came
    // since the last step.
    stepReply_ = s.kind == ScriptStep::Kind::Expect ? buffer_.right(kMaxReplyChars) : QString();
    if (s.kind == ScriptStep::Kind::Command) {
        buffer_.clear();
        echo_ = s.text.trimmed();
        echoSeen_ = false;
        answerOpen_ = true;
    } else if (s.kind != ScriptStep::Kind::Expect) {
        echo_.clear();
        answerOpen_ = false;
    }
    if (onStepStarted)
        onStepStarted(pc_, s);
}

void ScriptRunner::run(qint64 now)
{
    busy_ = true;
    while (outcome_ == Outcome::Running && phase_ == Phase::Idle) {
        if (pc_ >= script_.steps.size()) {
            finishRun(Outcome::Passed);
            break;
        }
        const ScriptStep& s = script_.steps[pc_];
        switch (s.kind) {
        case ScriptStep::Kind::RepeatBegin:
            loops_.append({pc_, s.count});
            ++pc_;
            continue;
        case ScriptStep::Kind::RepeatEnd:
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
            if (s.timeoutMs == 0)
                finishStep(StepResult::Status::Passed, {}, now);
            continue;
        case ScriptStep::Kind::Command:
        case ScriptStep::Kind::Send: {
            beginStep(now);
            const bool command = s.kind == ScriptStep::Kind::Command;
            QString why;
            const bool sent = link_.send(command ? s.text + QStringLiteral("\r\n") : s.text, &why);
            if (!pendingFailure_.isEmpty() || !sent) {
                finishStep(StepResult::Status::Failed, pendingFailure_.isEmpty() ? why : pendingFailure_, now);
                continue;
            }
            if (!command && !s.awaits) {
                finishStep(StepResult::Status::Passed, {}, now);
                continue;
            }
            phase_ = Phase::Awaiting;
            deadline_ = now + s.timeoutMs;
            evaluate(now);
            continue;
        }
        case ScriptStep::Kind::Expect:
            beginStep(now);
            phase_ = Phase::Awaiting;
            deadline_ = now + s.timeoutMs;
            evaluate(now);
            continue;
        }
    }
    busy_ = false;
    if (!pendingFailure_.isEmpty() && outcome_ == Outcome::Running && phase_ != Phase::Idle)
        finishStep(StepResult::Status::Failed, pendingFailure_, now);
}

void ScriptRunner::finishStep(StepResult::Status status, const QString& detail, qint64 now)
{
    const ScriptStep& s = script_.steps[pc_];
    StepResult r;
    r.status = status;
    r.index = pc_;
    r.line = s.line;
    r.title = s.title;
    r.detail = detail;
    r.reply = stepReply_.trimmed();
    r.startMs = stepStart_;
    r.elapsedMs = now - stepStart_;
    if (results_.size() >= kMaxResultsKept)
        results_.removeFirst();
    results_.append(r);
    ++done_;
    if (s.kind == ScriptStep::Kind::Command) {
        // What the module does with echo, for the next command's answer.
        const QString cmd = s.text.trimmed().toUpper();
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
    phase_ = Phase::Idle;
    deadline_ = -1;
    echo_.clear();
    ++pc_;
    if (onStepFinished)
        onStepFinished(r);
    if (status == StepResult::Status::Stopped)
        finishRun(Outcome::Stopped);
    else if (status != StepResult::Status::Passed)
        finishRun(Outcome::Failed);
}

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

void ScriptRunner::takeText(const QString& text)
{
    buffer_ += text;
    if (buffer_.size() > kMaxBufferChars)
        buffer_.remove(0, buffer_.size() - kMaxBufferChars);
    stepReply_ += text;
    if (stepReply_.size() > kMaxReplyChars)
        stepReply_.remove(0, stepReply_.size() - kMaxReplyChars);
}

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
    if (firstLine && (echo_ + QStringLiteral("\r\n")).startsWith(buffer_))
        return false;  // may still be the echo
    if (firstLine && !buffer_.isEmpty())
        echo_.clear();
    return echo_.isEmpty();
}

bool ScriptRunner::continuedByExpect() const
{
    return pc_ + 1 < script_.steps.size() && script_.steps[pc_ + 1].kind == ScriptStep::Kind::Expect;
}

void ScriptRunner::evaluate(qint64 now)
{
    if (phase_ != Phase::Awaiting)
        return;
    const ScriptStep& s = script_.steps[pc_];
    const bool open = passEcho();

    // The first final line of the answer (OK, or the module's refusal) and where the
    // expectation matched, in what is left of the buffer.
    qsizetype okStart = -1, okEnd = -1, failStart = -1, failEnd = -1;
    QString failLine;
    qsizetype matchStart = -1, matchEnd = -1;
    if (open) {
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
            if (s.expect.kind == ScriptMatch::Kind::Ok) {
                matchStart = okStart;
                matchEnd = okEnd;
            } else if (s.expect.kind == ScriptMatch::Kind::Text) {
                matchStart = buffer_.indexOf(s.expect.text);
                if (matchStart >= 0)
                    matchEnd = matchStart + s.expect.text.size();
            } else {
                const QRegularExpressionMatch m = s.expect.regex.match(buffer_);
                if (m.hasMatch()) {
                    matchStart = m.capturedStart();
                    matchEnd = m.capturedEnd();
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
                       QStringLiteral("等到了 %1，但模块随后回答“%2”").arg(s.expect.describe(), failLine), now);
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
    if (refusedFirst) {
        buffer_.remove(0, failEnd);
        answerOpen_ = false;
        finishStep(StepResult::Status::Failed, QStringLiteral("模块回答“%1”").arg(failLine), now);
        return;
    }
    if (matchStart >= 0) {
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
        matched_ = true;
        evaluate(now);  // the final line may be here already
        return;
    }
    if (now >= deadline_)
        finishStep(StepResult::Status::TimedOut,
                   QStringLiteral("%1 内没有等到 %2").arg(durationText(s.timeoutMs), s.expect.describe()), now);
}

void ScriptRunner::received(const QByteArray& bytes, qint64 nowMs)
{
    if (!running())
        return;
    takeText(decoder_.decode(bytes));
    if (busy_)
        return;
    evaluate(nowMs);
    if (phase_ == Phase::Idle)
        run(nowMs);
}

void ScriptRunner::advance(qint64 nowMs)
{
    if (!running() || busy_ || deadline_ < 0 || nowMs < deadline_)
        return;
    if (phase_ == Phase::Waiting)
        finishStep(StepResult::Status::Passed, {}, nowMs);
    else
        evaluate(nowMs);
    if (phase_ == Phase::Idle)
        run(nowMs);
}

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
    if (busy_) {
        if (pendingFailure_.isEmpty())
            pendingFailure_ = why;
        return;
    }
    if (phase_ != Phase::Idle)
        finishStep(StepResult::Status::Failed, why, nowMs);
    finishRun(Outcome::Failed);
}

qint64 ScriptRunner::nextDueMs() const
{
    return running() && phase_ != Phase::Idle ? deadline_ : -1;
}

}  // namespace wn
