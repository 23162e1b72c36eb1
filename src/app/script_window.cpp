/*
 * A tool window for writing and running AT scripts on the main console's port. Run parses the
 * NAME=VALUE field and the editor text, then creates a fresh ScriptExecution for each run. That
 * execution's step and finished signals fill the step list, the progress bar and the outcome line.
 * A 100 ms timer refreshes the elapsed label while a run lasts. results_, outcome_, elapsed_ and
 * scriptName_ outlive the run, so saveReport can write a text report of it. The Save button is
 * enabled only after a run has finished.
 */
#include "app/script_window.h"

#include <QBrush>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "app/script_tools.h"
#include "console/console.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "script/script_report.h"

namespace wn {

namespace {
// Caps both the kept results and the list rows; the oldest are dropped first, so the outcome line
// and the saved report cover only the last 10000 steps.
constexpr int kMaxRowsShown = 10000;

}  // namespace

ScriptWindow::ScriptWindow(const ViewContext& context, IFileDialogs* saveDialogs, QWidget* parent)
    : QWidget(parent, Qt::Tool), context_(context), saveDialogs_(saveDialogs)
{
    setObjectName(QStringLiteral("ScriptWindow"));
    setWindowTitle(QStringLiteral("AT 脚本"));
    auto* layout = new QVBoxLayout(this);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("scriptEditor"));
    editor_->setPlaceholderText(
        QStringLiteral("# 每行一步，例如：\nAT\nAT+CWMODE=1\nAT+RST   expect \"ready\" timeout 5s"));
    layout->addWidget(editor_, 2);
    values_ = new QLineEdit(this);
    values_->setObjectName(QStringLiteral("scriptValues"));
    // Values may be passwords: shown only while typed, never remembered.
    values_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    values_->setPlaceholderText(QStringLiteral("变量：NAME=VALUE，以空格分隔（优先于脚本中的 set）"));
    layout->addWidget(values_);

    auto* buttons = new QHBoxLayout;
    auto* open = toolButton(this, "openScript", QStringLiteral("打开…"));
    runButton_ = toolButton(this, "runScript", QStringLiteral("运行"));
    stopButton_ = toolButton(this, "stopScript", QStringLiteral("停止"));
    saveButton_ = toolButton(this, "saveScriptReport", QStringLiteral("保存报告…"));
    stopButton_->setEnabled(false);
    saveButton_->setEnabled(false);
    for (QPushButton* b : {open, runButton_, stopButton_, saveButton_})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    steps_ = new QListWidget(this);
    steps_->setObjectName(QStringLiteral("scriptSteps"));
    layout->addWidget(steps_, 3);
    auto* status = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("scriptProgress"));
    // A range of 1000 gives the bar tenths of a percent.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    elapsedLabel_ = new QLabel(QStringLiteral("0.0 s"), this);
    elapsedLabel_->setObjectName(QStringLiteral("scriptElapsed"));
    outcomeLabel_ = new QLabel(this);
    outcomeLabel_->setObjectName(QStringLiteral("scriptOutcome"));
    status->addWidget(progress_, 1);
    status->addWidget(elapsedLabel_);
    layout->addLayout(status);
    layout->addWidget(outcomeLabel_);

    connect(open, &QPushButton::clicked, this, &ScriptWindow::openFile);
    connect(runButton_, &QPushButton::clicked, this, &ScriptWindow::run);
    connect(stopButton_, &QPushButton::clicked, this, &ScriptWindow::stop);
    connect(saveButton_, &QPushButton::clicked, this, &ScriptWindow::saveReport);
    clockTimer_.setInterval(100);
    connect(&clockTimer_, &QTimer::timeout, this, &ScriptWindow::showTime);

    // A replaceable hook; openFile does nothing when it is empty or returns an empty path.
    chooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("打开 AT 脚本"), QString(),
                                            QStringLiteral("AT 脚本 (*.at *.txt);;所有文件 (*)"));
    };
    resize(520, 600);
}

ScriptWindow::~ScriptWindow()
{
    // A run still going is stopped when the window is destroyed.
    if (execution_)
        execution_->stop();
}

bool ScriptWindow::run()
{
    // Returns false when nothing was started: already running, a bad variable, a bad script or a
    // closed port. In each of these cases the previous run's results and rows are kept.
    if (running())
        return false;
    ScriptValues values;
    // Pairs are split on spaces, so a value cannot contain a space; repeated spaces give no empty
    // pairs.
    for (const QString& pair : values_->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString name, value;
        if (!parseAssignment(pair, &name, &value)) {
            context_.dialogs.message(QStringLiteral("变量应写作 NAME=VALUE：") + pair, QStringLiteral("温馨提示！"),
                                     IDialogs::Icon::Exclamation);
            return false;
        }
        values.insert(name, value);
    }
    Script script;
    ScriptError error;
    // The whole script is parsed before anything is sent, so an error partway down sends no step
    // at all.
    if (!parseScript(editor_->toPlainText().toUtf8(), values, &script, &error)) {
        context_.dialogs.message(QStringLiteral("脚本有误，没有发送任何内容：\n") + error.toString(),
                                 QStringLiteral("温馨提示！"), IDialogs::Icon::Exclamation);
        return false;
    }
    if (!context_.console.portOpen()) {
        context_.console.showPortClosed();
        return false;
    }
    if (execution_)
        execution_->deleteLater();
    results_.clear();
    steps_->clear();
    progress_->setValue(0);
    outcomeLabel_->setText(QStringLiteral("运行中…"));
    outcome_ = ScriptRunner::Outcome::Running;
    // Parented to the window, so Qt deletes it with the window if it is never replaced.
    auto* execution = new ScriptExecution(script, context_.console, this);
    execution_ = execution;
    connect(execution, &ScriptExecution::stepFinished, this, &ScriptWindow::onStep);
    connect(execution, &ScriptExecution::finished, this, &ScriptWindow::onFinished);
    runButton_->setEnabled(false);
    stopButton_->setEnabled(true);
    saveButton_->setEnabled(false);
    clockTimer_.start();
    execution->start();
    return true;
}

void ScriptWindow::stop()
{
    if (execution_)
        execution_->stop();
}

void ScriptWindow::onStep(const StepResult& r)
{
    results_.append(r);
    if (results_.size() > kMaxRowsShown)
        results_.removeFirst();
    if (steps_->count() >= kMaxRowsShown)
        delete steps_->takeItem(0);
    auto* item = new QListWidgetItem(stepLine(r), steps_);
    item->setForeground(r.passed() ? QColor(0, 120, 0) : QColor(200, 0, 0));
    steps_->scrollToBottom();
    // The total is at least 1 to avoid dividing by zero. For example, 3 of 8 steps done gives 3 *
    // 1000 / 8 = 375. The cap of 1000 holds even if stepsDone passes runLength.
    const qint64 total = qMax<qint64>(1, execution_ ? execution_->runner().runLength() : 1);
    const qint64 done = execution_ ? execution_->runner().stepsDone() : 0;
    progress_->setValue(int(qMin<qint64>(1000, done * 1000 / total)));
}

void ScriptWindow::onFinished(ScriptRunner::Outcome outcome)
{
    outcome_ = outcome;
    clockTimer_.stop();
    showTime();
    // Only a passed run fills the bar; a failed or stopped run leaves it where the last step put
    // it.
    if (outcome == ScriptRunner::Outcome::Passed)
        progress_->setValue(1000);
    outcomeLabel_->setText(outcomeLine(outcome, results_));
    runButton_->setEnabled(true);
    stopButton_->setEnabled(false);
    saveButton_->setEnabled(true);
    emit finished(outcome);
}

void ScriptWindow::showTime()
{
    // elapsed_ keeps the last execution's time, so the label and the report still show it after
    // the run; with no execution yet it stays 0.
    if (execution_)
        elapsed_ = execution_->elapsedMs();
    elapsedLabel_->setText(QStringLiteral("%1 s").arg(double(elapsed_) / 1000.0, 0, 'f', 1));
}

QString ScriptWindow::report() const
{
    return textReport(scriptName_, results_, outcome_, elapsed_);
}

void ScriptWindow::openFile()
{
    const QString path = chooseOpenFile ? chooseOpenFile() : QString();
    if (path.isEmpty())
        return;
    QFile f(path);
    // A file over kMaxBytes is refused before anything is read, and the editor keeps its text.
    if (!f.open(QIODevice::ReadOnly) || f.size() > script_limits::kMaxBytes) {
        context_.dialogs.message(QStringLiteral("无法打开脚本 %1（不可读，或超过 1 MB）").arg(path),
                                 QStringLiteral("温馨提示！"), IDialogs::Icon::Exclamation);
        return;
    }
    editor_->setPlainText(QString::fromUtf8(f.readAll()));
    // Used for the report and the suggested save name; it changes only when a file is opened, so
    // before that the suggestion is just "-报告.txt".
    scriptName_ = QFileInfo(path).fileName();
}

void ScriptWindow::saveReport()
{
    const QString suggested = QFileInfo(scriptName_).completeBaseName() + QStringLiteral("-报告.txt");
    // The injected dialogs are used when given, else the desktop's own save dialog.
    const QString path = saveDialogs_
        ? saveDialogs_->saveFileName(QStringLiteral("保存脚本报告"), suggested, QStringLiteral("文本文件 (*.txt)"))
        : QFileDialog::getSaveFileName(this, QStringLiteral("保存脚本报告"), suggested,
                                       QStringLiteral("文本文件 (*.txt)"));
    if (path.isEmpty())
        return;
    QSaveFile f(path);
    // Any failure to open, write or commit leaves the target untouched and shows the error in a
    // critical box.
    if (!f.open(QIODevice::WriteOnly) || f.write(report().toUtf8()) < 0 || !f.commit())
        context_.dialogs.message(QStringLiteral("无法保存报告 %1：%2").arg(path, f.errorString()),
                                 QStringLiteral("错误提示！"), IDialogs::Icon::Critical);
}

}  // namespace wn
