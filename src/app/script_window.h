#pragma once
// The script tool window: an AT script run against the open port, each step with its result,
// a progress bar, the elapsed time, stop, and the report saved to a file.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/view_context.h"
#include "script/script_execution.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace wn {

class IFileDialogs;

class ScriptWindow : public QWidget {
    Q_OBJECT
public:
    ScriptWindow(const ViewContext& context, IFileDialogs* saveDialogs, QWidget* parent);
    ~ScriptWindow() override;

    // Runs the editor's script. False when it did not start (error box, port closed).
    bool run();
    void stop();
    bool running() const { return execution_ && execution_->running(); }
    QString report() const;
    // Picks a script to open; the desktop's dialog unless a test answers.
    std::function<QString()> chooseOpenFile;

signals:
    void finished(wn::ScriptRunner::Outcome outcome);

private:
    void openFile();
    void saveReport();
    void showTime();
    void onStep(const StepResult& r);
    void onFinished(ScriptRunner::Outcome outcome);

    const ViewContext& context_;
    IFileDialogs* saveDialogs_;
    QPointer<ScriptExecution> execution_;
    QString scriptName_ = QStringLiteral("脚本");
    ScriptRunner::Outcome outcome_ = ScriptRunner::Outcome::Running;
    qint64 elapsed_ = 0;
    QList<StepResult> results_;
    QTimer clockTimer_;
    QPlainTextEdit* editor_;
    QLineEdit* values_;
    QListWidget* steps_;
    QProgressBar* progress_;
    QLabel* elapsedLabel_;
    QLabel* outcomeLabel_;
    QPushButton* runButton_;
    QPushButton* stopButton_;
    QPushButton* saveButton_;
};

}  // namespace wn
