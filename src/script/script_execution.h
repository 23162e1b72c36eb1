#pragma once
// A script run against the console: its text goes through the console's send road (send log,
// counter, the port check, refusal of text GBK cannot carry), its replies are read from the
// bytes the console received, beside the receive log and without touching it.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

#include "script/runner.h"

namespace wn {

class Console;

// The send road as the runner sees it.
class ConsoleScriptLink : public IScriptLink {
public:
    explicit ConsoleScriptLink(Console& console) : console_(console) {}
    bool send(const QString& text, QString* why) override;

private:
    Console& console_;
};

class ScriptExecution : public QObject {
    Q_OBJECT
public:
    // Runs `script` through the console's send road; the console's received bytes and its port
    // closing reach the runner.
    ScriptExecution(Script script, Console& console, QObject* parent = nullptr);
    ~ScriptExecution() override;

    void start();
    void stop();
    bool running() const { return runner_->running(); }
    ScriptRunner& runner() { return *runner_; }
    qint64 elapsedMs() const { return clock_.isValid() ? clock_.elapsed() : 0; }

signals:
    void stepStarted(int index);
    void stepFinished(const wn::StepResult& result);
    void finished(wn::ScriptRunner::Outcome outcome);

private:
    void reschedule();
    qint64 now() const { return clock_.elapsed(); }

    Console& console_;
    std::unique_ptr<ConsoleScriptLink> ownLink_;
    std::unique_ptr<ScriptRunner> runner_;
    QElapsedTimer clock_;
    QTimer timer_;
};

}  // namespace wn
