/*
 * Builds the AT script window and runs the editor's script against the console's port. run()
 * checks the values field and the script before touching any state, then hands a parsed Script to
 * a ScriptExecution whose stepFinished signal feeds onStep. onStep queues masked rows that
 * rowTimer_ moves into the list in batches, and finished ends in onFinished. Opening, saving and
 * closing all pass through mayDiscard while the document is modified. Recording is a
 * SessionRecorder whose text is appended to the editor when it stops. Every value from the field
 * goes into a SecretMask before rows, errors, the outcome or the report are shown.
 */
#include "views/script_window.h"

#include <QBrush>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

#include "console/console.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "script/script_file.h"
#include "script/script_report.h"
#include "session/recent_files.h"
#include "session/report_file.h"
#include "session/setting_keys.h"
#include "views/script_tools.h"
#include "views/session_recorder.h"

namespace wn {

namespace {
// Caps both the kept step results and the rows in the list; the oldest go first once it is passed.
constexpr int kMaxRowsShown = 10000;
// Finished steps reach the list at most this often: a row a step, each laid out and painted,
// would cost more than the step.
constexpr int kRowIntervalMs = 50;

// Title of the warning boxes.
QString tip()
{
    return QStringLiteral("温馨提示！");
}

// NAME=VALUE pairs of the values field, in order; false with the bad pair when one is not.
bool parseValues(const QString& text, QList<QPair<QString, QString>>* out, QString* bad)
{
    // Each space ends a pair, so a value cannot hold a space; empty text gives true with no pairs,
    // and "A=1  B=2" gives two pairs.
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString name, value;
        // Stops at the first bad pair; `out` keeps the pairs read before it.
        if (!parseAssignment(pair, &name, &value)) {
            *bad = pair;
            return false;
        }
        out->append({name, value});
    }
    return true;
}

}  // namespace

ScriptWindow::ScriptWindow(const ViewContext& context, IFileDialogs* saveDialogs, QWidget* parent)
    : QWidget(parent, Qt::Tool), context_(context), saveDialogs_(saveDialogs),
      recent_(std::make_unique<RecentFiles>(context.settings, keys::kRecentScripts))
{
    setObjectName(QStringLiteral("ScriptWindow"));
    auto* layout = new QVBoxLayout(this);

    auto* fileButtons = new QHBoxLayout;
    auto* open = toolButton(this, "openScript", QStringLiteral("打开…"));
    auto* recentButton = toolButton(this, "recentScripts", QStringLiteral("最近的脚本"));
    // The menu is parented to its button and rebuilt by fillRecentMenu each time it is about to
    // show.
    recentMenu_ = new QMenu(recentButton);
    recentMenu_->setObjectName(QStringLiteral("recentScriptsMenu"));
    recentButton->setMenu(recentMenu_);
    auto* saveScript = toolButton(this, "saveScript", QStringLiteral("保存"));
    saveScript->setToolTip(QStringLiteral("保存脚本（Ctrl+S）"));
    auto* saveScriptAs = toolButton(this, "saveScriptAs", QStringLiteral("另存为…"));
    for (QPushButton* b : {open, recentButton, saveScript, saveScriptAs})
        fileButtons->addWidget(b);
    fileButtons->addStretch(1);
    layout->addLayout(fileButtons);

    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("scriptEditor"));
    editor_->setPlaceholderText(
        QStringLiteral("# 每行一步，例如：\nAT\nAT+CWMODE=1\nAT+RST   expect \"ready\" timeout 5s"));
    layout->addWidget(editor_, 2);

    auto* valuesRow = new QHBoxLayout;
    values_ = new QLineEdit(this);
    values_->setObjectName(QStringLiteral("scriptValues"));
    // Values may be passwords: shown only while typed, never remembered; the names stay in view
    // beside the field, and a value is shown when the user asks for it.
    values_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    values_->setPlaceholderText(QStringLiteral("变量：NAME=VALUE，以空格分隔（优先于脚本中的 set）"));
    valuesRow->addWidget(values_, 1);
    revealButton_ = toolButton(this, "revealValue", QStringLiteral("显示值"));
    revealMenu_ = new QMenu(revealButton_);
    revealMenu_->setObjectName(QStringLiteral("revealValueMenu"));
    revealButton_->setMenu(revealMenu_);
    // Enabled by showValueNames only while the field holds at least one good pair.
    revealButton_->setEnabled(false);
    valuesRow->addWidget(revealButton_);
    layout->addLayout(valuesRow);
    valueNames_ = new QLabel(this);
    valueNames_->setObjectName(QStringLiteral("scriptValueNames"));
    valueNames_->setTextFormat(Qt::PlainText);
    valueNames_->setWordWrap(true);
    layout->addWidget(valueNames_);

    auto* buttons = new QHBoxLayout;
    runButton_ = toolButton(this, "runScript", QStringLiteral("运行"));
    stopButton_ = toolButton(this, "stopScript", QStringLiteral("停止"));
    saveButton_ = toolButton(this, "saveScriptReport", QStringLiteral("保存报告…"));
    // Stop and save-report start disabled; run() and onFinished switch them with the run button.
    stopButton_->setEnabled(false);
    saveButton_->setEnabled(false);
    for (QPushButton* b : {runButton_, stopButton_, saveButton_})
        buttons->addWidget(b);
    recordButton_ = toolButton(this, "recordScript", QStringLiteral("录制"));
    recordButton_->setToolTip(QStringLiteral("把接下来发送的指令、控制线操作和模块的应答录成脚本"));
    buttons->addWidget(recordButton_);
    recordingLabel_ = new QLabel(this);
    recordingLabel_->setObjectName(QStringLiteral("scriptRecording"));
    buttons->addWidget(recordingLabel_, 1);
    layout->addLayout(buttons);

    steps_ = new QListWidget(this);
    steps_->setObjectName(QStringLiteral("scriptSteps"));
    // Every row is one line of the same height: the list need not measure each row to place
    // the next.
    steps_->setUniformItemSizes(true);
    layout->addWidget(steps_, 3);
    auto* status = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("scriptProgress"));
    // Tenths of a percent, so long scripts still move the bar: 3 of 8 steps is 375.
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
    connect(saveScript, &QPushButton::clicked, this, &ScriptWindow::save);
    connect(saveScriptAs, &QPushButton::clicked, this, &ScriptWindow::saveAs);
    auto* ctrlS = new QShortcut(QKeySequence::Save, this);
    ctrlS->setObjectName(QStringLiteral("saveScriptShortcut"));
    connect(ctrlS, &QShortcut::activated, this, &ScriptWindow::save);
    connect(recentMenu_, &QMenu::aboutToShow, this, &ScriptWindow::fillRecentMenu);
    // Keeps the "[*]" title mark in step with the document's modified flag.
    connect(editor_->document(), &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
    connect(values_, &QLineEdit::textChanged, this, &ScriptWindow::showValueNames);
    connect(runButton_, &QPushButton::clicked, this, &ScriptWindow::run);
    connect(stopButton_, &QPushButton::clicked, this, &ScriptWindow::stop);
    connect(saveButton_, &QPushButton::clicked, this, &ScriptWindow::saveReport);
    // One button both starts and stops a recording, chosen by whether a recorder exists.
    connect(recordButton_, &QPushButton::clicked, this, [this] { recording() ? stopRecording() : startRecording(); });
    // The elapsed label is refreshed every 100 ms while a run goes on.
    clockTimer_.setInterval(100);
    connect(&clockTimer_, &QTimer::timeout, this, &ScriptWindow::showTime);
    // Single shot and started only when idle, so the steps of 50 ms share one flush.
    rowTimer_.setSingleShot(true);
    rowTimer_.setInterval(kRowIntervalMs);
    connect(&rowTimer_, &QTimer::timeout, this, &ScriptWindow::flushRows);

    // Starts in the folder of the current script; a test may put its own chooser here.
    chooseOpenFile = [this] {
        return askOpenFileName(this, QStringLiteral("打开 AT 脚本"), QFileInfo(path_).absolutePath(),
                               QStringLiteral("AT 脚本 (*.at *.txt);;所有文件 (*)"));
    };
    fillRecentMenu();
    updateTitle();
    showValueNames();
    resize(560, 640);

    // The script worked on last time comes back; one that is gone is left out quietly.
    if (const QString last = recent_->last(); !last.isEmpty()) {
        QString text, why;
        if (readScriptFile(last, &text, &why)) {
            editor_->setPlainText(text);
            // Loaded text is not an unsaved change; setPath then moves the file to the front of
            // the recent list.
            editor_->document()->setModified(false);
            setPath(last);
        }
    }
}

ScriptWindow::~ScriptWindow()
{
    // A run still going is stopped with the window.
    if (execution_)
        execution_->stop();
}

void ScriptWindow::startRecording()
{
    // A second start while recording is ignored.
    if (recorder_)
        return;
    // The recorder is a child of the window; recorder_ is a QPointer, so deleting it makes
    // recording() false.
    recorder_ = new SessionRecorder(context_.console, lineControl_, context_.clock, this);
    connect(recorder_, &SessionRecorder::stepsChanged, this, &ScriptWindow::showRecording);
    recordButton_->setText(QStringLiteral("停止录制"));
    // The label shows "0 步" at once rather than waiting for the first step.
    showRecording(0);
}

void ScriptWindow::showRecording(int steps)
{
    recordingLabel_->setText(QStringLiteral("● 正在录制：%1 步").arg(steps));
}

void ScriptWindow::stopRecording()
{
    if (!recorder_)
        return;
    // The count is read before finish() so the heading can carry it.
    const int steps = recorder_->steps();
    const QString heading = QStringLiteral("录制于 %1，%2 步")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                .arg(steps);
    const QString text = recorder_->finish(heading);
    delete recorder_;
    recordButton_->setText(QStringLiteral("录制"));
    recordingLabel_->clear();
    // At the end of what the editor holds, on lines of its own, as one edit.
    QTextCursor cursor(editor_->document());
    cursor.movePosition(QTextCursor::End);
    const QString before = editor_->toPlainText();
    QString insert = text;
    if (!before.isEmpty())
        insert.prepend(before.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral("\n\n"));
    cursor.insertText(insert);
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
}

bool ScriptWindow::modified() const
{
    return editor_->document()->isModified();
}

QStringList ScriptWindow::recentFiles() const
{
    return recent_->files();
}

void ScriptWindow::setPath(const QString& path)
{
    // Stored absolute; an empty path makes the script unnamed again and names it "脚本" in the
    // report.
    path_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    scriptName_ = path_.isEmpty() ? QStringLiteral("脚本") : QFileInfo(path_).fileName();
    // Only a real file goes into the recent list.
    if (!path_.isEmpty())
        recent_->add(path_);
    fillRecentMenu();
    updateTitle();
}

void ScriptWindow::updateTitle()
{
    // "[*]": Qt shows the mark while the document has unsaved changes.
    const QString name = path_.isEmpty() ? QStringLiteral("未命名") : QFileInfo(path_).fileName();
    setWindowTitle(QStringLiteral("%1[*] - AT 脚本").arg(name));
    setWindowModified(modified());
}

void ScriptWindow::fillRecentMenu()
{
    recentMenu_->clear();
    const QStringList files = recent_->files();
    for (const QString& f : files) {
        QAction* a = recentMenu_->addAction(f);
        // Each entry captures its own path; openPath still asks about unsaved changes.
        connect(a, &QAction::triggered, this, [this, f] { openPath(f); });
    }
    if (files.isEmpty())
        recentMenu_->addAction(QStringLiteral("（没有）"))->setEnabled(false);
}

void ScriptWindow::showValueNames()
{
    QList<QPair<QString, QString>> pairs;
    QString bad;
    // Parse errors are ignored here: the pairs before a bad one are still shown.
    parseValues(values_->text(), &pairs, &bad);
    QStringList shown;
    revealMenu_->clear();
    for (const auto& [name, value] : pairs) {
        // revealed_ keeps a name after it leaves the field, so a name typed again comes back
        // revealed.
        const bool open = revealed_.contains(name);
        shown << name + QLatin1Char('=') + (open ? value : QStringLiteral("••••"));
        QAction* a = revealMenu_->addAction(name);
        a->setCheckable(true);
        a->setChecked(open);
        // A structured binding cannot be captured directly, so the name is copied into the lambda;
        // toggling rebuilds the label and this menu.
        connect(a, &QAction::toggled, this, [this, name = name](bool on) {
            if (on)
                revealed_.insert(name);
            else
                revealed_.remove(name);
            showValueNames();
        });
    }
    revealButton_->setEnabled(!pairs.isEmpty());
    // For example "变量：PIN=•••• USER=bob" when only USER is revealed; no pairs clears the label.
    valueNames_->setText(pairs.isEmpty() ? QString() : QStringLiteral("变量：") + shown.join(QLatin1Char(' ')));
}

bool ScriptWindow::run()
{
    // A second run while one is going is refused.
    if (running())
        return false;
    ScriptValues values;
    QList<QPair<QString, QString>> pairs;
    QString bad;
    if (!parseValues(values_->text(), &pairs, &bad)) {
        // The name only: the rest may be a password.
        context_.dialogs.message(QStringLiteral("变量应写作 NAME=VALUE：") + bad.section(QLatin1Char('='), 0, 0)
                                     + QStringLiteral("=…"),
                                 tip(), IDialogs::Icon::Exclamation);
        return false;
    }
    SecretMask mask;
    for (const auto& [name, value] : pairs) {
        // Each value is checked against the script limit before it is used.
        if (value.size() > script_limits::kMaxValueChars) {
            context_.dialogs.message(
                QStringLiteral("变量 %1 的值太长：最多 %2 个字符").arg(name).arg(script_limits::kMaxValueChars), tip(),
                IDialogs::Icon::Exclamation);
            return false;
        }
        values.insert(name, value);
        // Every value is masked wherever later text could echo it.
        mask.add(value);
    }
    auto script = std::make_unique<Script>();
    ScriptError error;
    // Syntax errors are found before the port is checked, and the previous run's rows and report
    // stay as they were when any check fails.
    if (!parseScript(editor_->toPlainText().toUtf8(), values, script.get(), &error)) {
        context_.dialogs.message(QStringLiteral("脚本有误，没有发送任何内容：\n") + mask.apply(error.toString()), tip(),
                                 IDialogs::Icon::Exclamation);
        return false;
    }
    if (!context_.console.portOpen()) {
        context_.console.showPortClosed();
        return false;
    }
    // The old execution is freed from the event loop, not at once; the running check above means
    // it has already ended.
    if (execution_)
        execution_->deleteLater();
    mask_ = mask;
    results_.clear();
    pendingRows_.clear();
    pendingPassed_.clear();
    steps_->clear();
    progress_->setValue(0);
    outcomeLabel_->setText(QStringLiteral("运行中…"));
    outcome_ = ScriptRunner::Outcome::Running;
    // script_ is swapped only now, so report() keeps describing the last run until a new one
    // really starts.
    script_ = std::move(script);
    auto* execution = new ScriptExecution(*script_, context_.console, this, context_.clock);
    execution->setLines(lines_);
    execution->setSecrets(mask_);
    execution_ = execution;
    // Connected before start() so no step or finish signal can be missed.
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
    // Only the last kMaxRowsShown results are kept for the outcome line and the report.
    if (results_.size() > kMaxRowsShown)
        results_.removeFirst();
    pendingRows_.append(stepLine(r, mask_));
    pendingPassed_.append(r.passed());
    // A step with log text gets a second row, always drawn as passed.
    if (const QString log = logLine(r, mask_); !log.isEmpty()) {
        pendingRows_.append(log);
        pendingPassed_.append(true);
    }
    // The queue is capped too; after a stop it has at most one extra row to trim, since at most
    // two rows join per step.
    if (pendingRows_.size() > kMaxRowsShown) {
        pendingRows_.removeFirst();
        pendingPassed_.removeFirst();
    }
    if (!rowTimer_.isActive())
        rowTimer_.start();
}

void ScriptWindow::flushRows()
{
    rowTimer_.stop();
    if (!pendingRows_.isEmpty()) {
        // The list is not repainted until the whole batch is in.
        steps_->setUpdatesEnabled(false);
        // For example 9,990 rows with 30 pending gives 20 oldest rows removed, leaving exactly the
        // cap.
        const qsizetype over = steps_->count() + pendingRows_.size() - kMaxRowsShown;
        for (qsizetype i = 0; i < over && steps_->count() > 0; ++i)
            delete steps_->takeItem(0);
        for (qsizetype i = 0; i < pendingRows_.size(); ++i) {
            auto* item = new QListWidgetItem(pendingRows_[i], steps_);
            // Green for a passed step, red for a failed one.
            item->setForeground(pendingPassed_[i] ? QColor(0, 120, 0) : QColor(200, 0, 0));
        }
        pendingRows_.clear();
        pendingPassed_.clear();
        steps_->setUpdatesEnabled(true);
        steps_->scrollToBottom();
    }
    // The total is at least 1, so a run with no steps does not divide by zero.
    const qint64 total = qMax<qint64>(1, execution_ ? execution_->runner().runLength() : 1);
    const qint64 done = execution_ ? execution_->runner().stepsDone() : 0;
    progress_->setValue(int(qMin<qint64>(1000, done * 1000 / total)));
}

void ScriptWindow::onFinished(ScriptRunner::Outcome outcome)
{
    outcome_ = outcome;
    // Rows still queued are shown before the outcome.
    flushRows();
    clockTimer_.stop();
    showTime();
    if (outcome == ScriptRunner::Outcome::Passed)
        progress_->setValue(1000);
    outcomeLabel_->setText(mask_.apply(outcomeLine(outcome, results_)));
    runButton_->setEnabled(true);
    stopButton_->setEnabled(false);
    saveButton_->setEnabled(true);
    emit finished(outcome);
}

void ScriptWindow::showTime()
{
    // execution_ is kept after a run ends, so the final time is read; with none, the last value
    // stays.
    if (execution_)
        elapsed_ = execution_->elapsedMs();
    elapsedLabel_->setText(QStringLiteral("%1 s").arg(double(elapsed_) / 1000.0, 0, 'f', 1));
}

QString ScriptWindow::report() const
{
    // Before any run, script_ is null and results are empty.
    RunRecord record;
    record.scriptName = scriptName_;
    record.script = script_.get();
    record.results = results_;
    record.outcome = outcome_;
    record.elapsedMs = elapsed_;
    record.mask = mask_;
    return textReport(record);
}

bool ScriptWindow::mayDiscard()
{
    if (!modified())
        return true;
    const QString name = path_.isEmpty() ? QStringLiteral("未命名的脚本") : QFileInfo(path_).fileName();
    switch (context_.dialogs.askSave(QStringLiteral("%1 有未保存的修改。要保存吗？").arg(name), tip())) {
    case IDialogs::SaveChoice::Save:
        // A save that fails or is cancelled returns false, so the text is kept.
        return save();
    case IDialogs::SaveChoice::Discard:
        return true;
    case IDialogs::SaveChoice::Cancel:
        return false;
    }
    // Reached only for a choice outside the three cases.
    return false;
}

void ScriptWindow::closeEvent(QCloseEvent* event)
{
    // 取消 or a failed save keeps the window open.
    if (mayDiscard())
        event->accept();
    else
        event->ignore();
}

void ScriptWindow::openFile()
{
    // Asked before the file dialog so 取消 shows no dialog.
    if (!mayDiscard())
        return;
    // Without a chooser nothing is opened.
    const QString path = chooseOpenFile ? chooseOpenFile() : QString();
    if (!path.isEmpty())
        openPath(path);
}

bool ScriptWindow::openPath(const QString& path)
{
    if (path.isEmpty() || !mayDiscard())
        return false;
    QString text, why;
    // On a read failure the editor and the path are left as they were.
    if (!readScriptFile(path, &text, &why)) {
        context_.dialogs.message(QStringLiteral("无法打开脚本：") + why, tip(), IDialogs::Icon::Exclamation);
        return false;
    }
    editor_->setPlainText(text);
    editor_->document()->setModified(false);
    setPath(path);
    return true;
}

bool ScriptWindow::writeTo(const QString& path)
{
    QString why;
    // The script is written as UTF-8 text.
    if (!writeReportFile(path, editor_->toPlainText().toUtf8(), &why)) {
        context_.dialogs.message(QStringLiteral("无法保存脚本 %1：%2").arg(path, why), QStringLiteral("错误提示！"),
                                 IDialogs::Icon::Critical);
        return false;
    }
    // Only a successful write clears the mark and takes on the new path.
    editor_->document()->setModified(false);
    setPath(path);
    return true;
}

bool ScriptWindow::save()
{
    // An unnamed script goes through the save-as dialog.
    return path_.isEmpty() ? saveAs() : writeTo(path_);
}

bool ScriptWindow::saveAs()
{
    const QString suggested = path_.isEmpty() ? QStringLiteral("脚本.at") : path_;
    const QString filter = QStringLiteral("AT 脚本 (*.at);;文本文件 (*.txt)");
    // Injected file dialogs are used when given; otherwise the desktop dialog.
    const QString path = saveDialogs_ ? saveDialogs_->saveFileName(QStringLiteral("保存 AT 脚本"), suggested, filter)
                                      : askSaveFileName(this, QStringLiteral("保存 AT 脚本"), suggested, filter);
    return !path.isEmpty() && writeTo(path);
}

void ScriptWindow::saveReport()
{
    // completeBaseName drops only the last suffix: "wifi.at" becomes "wifi-报告.txt".
    const QString suggested = QFileInfo(scriptName_).completeBaseName() + QStringLiteral("-报告.txt");
    const QString path = saveDialogs_
        ? saveDialogs_->saveFileName(QStringLiteral("保存脚本报告"), suggested, QStringLiteral("文本文件 (*.txt)"))
        : askSaveFileName(this, QStringLiteral("保存脚本报告"), suggested, QStringLiteral("文本文件 (*.txt)"));
    if (path.isEmpty())
        return;
    QString why;
    // The report is rebuilt from the last run at the moment of saving.
    if (!writeReportFile(path, report().toUtf8(), &why))
        context_.dialogs.message(QStringLiteral("无法保存报告 %1：%2").arg(path, why), QStringLiteral("错误提示！"),
                                 IDialogs::Icon::Critical);
}

}  // namespace wn
