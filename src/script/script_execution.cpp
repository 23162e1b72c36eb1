#include "script/script_execution.h"

#include "console/console.h"

namespace wn {

bool ConsoleScriptLink::portCheck(QString* why) const
{
    if (console_.portOpen())
        return true;
    *why = QStringLiteral("串口尚未连接");
    return false;
}

bool ConsoleScriptLink::sendBytes(const QByteArray& bytes, QString* why)
{
    if (!portCheck(why))
        return false;
    if (console_.writeBytesLogged(bytes))
        return true;
    *why = QStringLiteral("写入串口失败，串口已关闭");
    return false;
}

bool ConsoleScriptLink::send(const QString& text, QString* why)
{
    if (!portCheck(why))
        return false;
    // The text cut at each value given from outside, those pieces marked secret.
    QList<Console::SendPart> parts;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype next = text.size(), length = 0;
        for (const QString& s : secrets_.secrets()) {  // longest first: it wins at a tie
            const qsizetype i = text.indexOf(s, at);
            if (i >= 0 && i < next) {
                next = i;
                length = s.size();
            }
        }
        if (next > at)
            parts.append({Console::sendContent(), text.mid(at, next - at)});
        if (length == 0)
            break;
        parts.append({QStringLiteral("脚本变量"), text.mid(next, length), true});
        at = next + length;
    }
    if (parts.isEmpty())
        parts.append({Console::sendContent(), text});
    if (console_.send(parts))
        return true;
    *why = console_.portOpen() ? QStringLiteral("发送被拒绝：有 GBK 无法编码的字符")
                               : QStringLiteral("写入串口失败，串口已关闭");
    return false;
}

ScriptExecution::ScriptExecution(Script script, Console& console, QObject* parent, Clock& clock)
    : QObject(parent), console_(console), clock_(clock), ownLink_(std::make_unique<ConsoleScriptLink>(console)),
      timer_(clock.makeTimer())
{
    runner_ = std::make_unique<ScriptRunner>(std::move(script), *ownLink_);
    timer_->setSingleShot(true);
    connect(timer_.get(), &ClockTimer::timeout, this, [this] { enter([this] { runner_->advance(now()); }); });
    answers_.onDecided = [this](const AnswerTime& t, qsizetype) { stepAnswerMs_ = t.answered() ? t.ms : -1; };
    runner_->answerTime = [this] { return stepAnswerMs_; };
    connect(&console, &Console::sent, this, [this](const QList<Console::SendPart>&, const QByteArray& bytes) {
        answers_.sent({}, bytes, clock_.nowMs());
    });
    connect(&console, &Console::writtenOut, this, [this] { answers_.writtenOut(clock_.nowMs()); });
    connect(&console.receivePipeline(), &ReceivePipeline::bytesReceived, this, [this](const QByteArray& bytes) {
        answers_.received(bytes, clock_.nowMs());
        enter([this, bytes] { runner_->received(bytes, now()); });
    });
    connect(&console, &Console::portClosed, this, [this] {
        const QString why = console_.portFailureReason();
        enter([this, why] {
            runner_->linkFailed(why.isEmpty() ? QStringLiteral("串口已关闭（设备断开、写入失败或被关闭）")
                                              : QStringLiteral("串口已关闭：") + why,
                                now());
        });
    });
    runner_->onStepStarted = [this](int index, const ScriptStep&) {
        stepAnswerMs_ = -1;
        emit stepStarted(index);
    };
    runner_->onStepFinished = [this](const StepResult& r) { emit stepFinished(r); };
    runner_->onFinished = [this](ScriptRunner::Outcome o) {
        timer_->stop();
        console_.setPromptReads(false);
        // Told after the step that ended the run has been told.
        QMetaObject::invokeMethod(
            this, [this, o] { emit finished(o); }, Qt::QueuedConnection);
    };
}

ScriptExecution::~ScriptExecution()
{
    if (runner_->running())
        console_.setPromptReads(false);
}

void ScriptExecution::start()
{
    // Each answer is read the moment it comes, not held back as a flood would be.
    console_.setPromptReads(true);
    startedAt_ = clock_.nowMs();
    enter([this] { runner_->start(now()); });
}

void ScriptExecution::stop()
{
    enter([this] { runner_->stop(now()); });
    timer_->stop();
}

void ScriptExecution::enter(const std::function<void()>& call)
{
    // A step may turn the event loop (a remote port reopened at a new rate waits for its
    // server): the ticks, data and closes that come meanwhile are taken in order once the runner
    // is back, never inside its step.
    if (inRunner_) {
        held_.append(call);
        return;
    }
    inRunner_ = true;
    call();
    while (!held_.isEmpty())
        held_.takeFirst()();
    inRunner_ = false;
    reschedule();
}

void ScriptExecution::reschedule()
{
    const qint64 due = runner_->nextDueMs();
    if (due < 0) {
        timer_->stop();
        return;
    }
    timer_->start(int(qBound<qint64>(0, due - now(), 24LL * 3600 * 1000)));
}

}  // namespace wn
