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
    const ScriptStep& s = script_.steps[pc_];
    // A command's answer starts afresh; an expect also sees what came since the last step.
    stepReply_ = s.kind == ScriptStep::Kind::Expect ? buffer_.right(kMaxReplyChars) : QString();
    if (s.kind == ScriptStep::Kind::Command) {
        buffer_.clear();
        echo_ = s.text;
    } else if (s.kind == ScriptStep::Kind::Send) {
        echo_.clear();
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

void ScriptRunner::evaluate(qint64 now)
{
    if (phase_ != Phase::Awaiting)
        return;
    const ScriptStep& s = script_.steps[pc_];
    bool holdOff = false;
    if (!echo_.isEmpty()) {
        // The module repeats a command before answering it (echo on): that line is not the
        // answer, and must not satisfy an expect that happens to be part of the command.
        const qsizetype nl = buffer_.indexOf(QLatin1Char('\n'));
        if (nl >= 0) {
            if (buffer_.left(nl).trimmed() == echo_)
                buffer_.remove(0, nl + 1);
            echo_.clear();
        } else if ((echo_ + QStringLiteral("\r\n")).startsWith(buffer_)) {
            holdOff = true;  // may still be the echo
        } else {
            echo_.clear();
        }
    }

    qsizetype matchStart = -1, matchEnd = -1, failStart = -1;
    QString failLine;
    if (!holdOff) {
        qsizetype pos = 0;
        for (;;) {
            const qsizetype nl = buffer_.indexOf(QLatin1Char('\n'), pos);
            if (nl < 0)
                break;
            const QString line = buffer_.mid(pos, nl - pos).trimmed();
            if (s.expect.kind == ScriptMatch::Kind::Ok && matchStart < 0 && line == QLatin1String("OK")) {
                matchStart = pos;
                matchEnd = nl + 1;
            }
            if (failStart < 0 && isFailureLine(line)) {
                failStart = pos;
                failLine = line;
            }
            if ((matchStart >= 0 || s.expect.kind != ScriptMatch::Kind::Ok) && failStart >= 0)
                break;
            if (matchStart >= 0 && s.expect.kind == ScriptMatch::Kind::Ok)
                break;
            pos = nl + 1;
        }
        if (s.expect.kind == ScriptMatch::Kind::Text) {
            matchStart = buffer_.indexOf(s.expect.text);
            if (matchStart >= 0)
                matchEnd = matchStart + s.expect.text.size();
        } else if (s.expect.kind == ScriptMatch::Kind::Regex) {
            const QRegularExpressionMatch m = s.expect.regex.match(buffer_);
            if (m.hasMatch()) {
                matchStart = m.capturedStart();
                matchEnd = m.capturedEnd();
            }
        }
    }
    if (matchStart >= 0 && (failStart < 0 || matchStart <= failStart)) {
        buffer_.remove(0, matchEnd);
        finishStep(StepResult::Status::Passed, {}, now);
        return;
    }
    if (failStart >= 0) {
        buffer_.clear();
        finishStep(StepResult::Status::Failed, QStringLiteral("模块回答“%1”").arg(failLine), now);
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
