#pragma once
// A script run against the console: its text goes through the console's send road (send log,
// counter, the port check, refusal of text GBK cannot carry), its replies are read from the
// bytes the console received, beside the receive log and without touching it.
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

#include "answer_times/answer_timer.h"
#include "core/clock.h"
#include "script/runner.h"
#include "script/secret_mask.h"

namespace wn {

class Console;

// The port's lines for scripts, owned by the window (or the headless run) that owns the port
// and given to each run (setLines).
class ScriptLineControl : public QObject, public IScriptLines {
    Q_OBJECT
public:
    using QObject::QObject;
};

// The send road as the runner sees it.
class ConsoleScriptLink : public IScriptLink {
public:
    explicit ConsoleScriptLink(Console& console) : console_(console) {}
    bool send(const QString& text, QString* why) override;
    bool sendBytes(const QByteArray& bytes, QString* why) override;
    IScriptLines* lines() override { return lines_; }
    void setLines(IScriptLines* lines) { lines_ = lines; }
    // Values given from outside: sent as parts marked secret, so whatever follows the sends
    // (the answer times' table, a refusal box) never shows them.
    void setSecrets(const SecretMask& mask) { secrets_ = mask; }

private:
    bool portCheck(QString* why) const;
    Console& console_;
    IScriptLines* lines_ = nullptr;
    SecretMask secrets_;
};

class ScriptExecution : public QObject {
    Q_OBJECT
public:
    // Runs `script` through the console's send road; the console's received bytes and its port
    // closing reach the runner, and its steps and timeouts run on `clock`.
    ScriptExecution(Script script, Console& console, QObject* parent = nullptr, Clock& clock = steadyClock());
    ~ScriptExecution() override;

    // The port's lines for dtr, rts, reset, download and baud (before start()).
    void setLines(IScriptLines* lines) { ownLink_->setLines(lines); }
    // The run's values given from outside (before start()): sent marked secret.
    void setSecrets(const SecretMask& mask) { ownLink_->setSecrets(mask); }

    void start();
    void stop();
    bool running() const { return runner_->running(); }
    ScriptRunner& runner() { return *runner_; }
    qint64 elapsedMs() const { return now(); }

signals:
    void stepStarted(int index);
    void stepFinished(const wn::StepResult& result);
    void finished(wn::ScriptRunner::Outcome outcome);

private:
    void reschedule();
    void enter(const std::function<void()>& call);
    // Milliseconds since start(), the runner's time.
    qint64 now() const { return startedAt_ < 0 ? 0 : clock_.nowMs() - startedAt_; }

    Console& console_;
    Clock& clock_;
    std::unique_ptr<ConsoleScriptLink> ownLink_;
    std::unique_ptr<ScriptRunner> runner_;
    qint64 startedAt_ = -1;
    std::unique_ptr<ClockTimer> timer_;
    // Each command's answer time, for its step's report; fed before the runner hears the bytes.
    AnswerTimer answers_;
    qint64 stepAnswerMs_ = -1;
    bool inRunner_ = false;
    QList<std::function<void()>> held_;
};

}  // namespace wn
