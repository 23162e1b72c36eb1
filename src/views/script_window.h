#pragma once
// The script tool window: an editor for an AT script (open, save, recent files, the last script
// back on start), the script run against the open port, each step with its result, a progress
// bar, the elapsed time, stop, and the report saved to a file.
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "script/script_execution.h"
#include "script/secret_mask.h"
#include "views/session_recorder.h"
#include "views/view_context.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace wn {

class IFileDialogs;
class LineControl;
class RecentFiles;

class ScriptWindow : public QWidget {
    Q_OBJECT
public:
    ScriptWindow(const ViewContext& context, IFileDialogs* saveDialogs, QWidget* parent);
    ~ScriptWindow() override;
    // The port's lines the runs' dtr, rts, reset, download and baud drive; none: those
    // statements fail saying so.
    void setLines(IScriptLines* lines) { lines_ = lines; }
    // The line control whose levels and pulses a recording takes in; none: they are not recorded.
    void setLineControl(LineControl* lines) { lineControl_ = lines; }

    // 录制: from now on what the user sends, the line pulses and the answers are recorded;
    // 停止录制: they become script lines at the end of the editor (an edit Undo takes back).
    void startRecording();
    void stopRecording();
    bool recording() const { return recorder_ != nullptr; }

    // Runs the editor's script. False when it did not start (error box, port closed).
    bool run();
    void stop();
    bool running() const { return execution_ && execution_->running(); }
    QString report() const;
    // Picks a script to open; the desktop's dialog unless a test answers.
    std::function<QString()> chooseOpenFile;

    // The file the editor holds (empty: not yet saved), and whether it has unsaved changes.
    QString filePath() const { return path_; }
    bool modified() const;
    // Opens a script file into the editor (after asking about unsaved changes). False when the
    // user kept the current text or the file could not be read (a box says why).
    bool openPath(const QString& path);
    // 保存: to the file it came from, or 另存为 when it has none. False when nothing was saved.
    bool save();
    bool saveAs();
    // Unsaved changes are about to go: asks 保存 / 不保存 / 取消. True when they may go.
    bool mayDiscard();
    QStringList recentFiles() const;

signals:
    void finished(wn::ScriptRunner::Outcome outcome);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void openFile();
    bool writeTo(const QString& path);
    void setPath(const QString& path);
    void updateTitle();
    void fillRecentMenu();
    void showValueNames();
    void saveReport();
    void showTime();
    void onStep(const StepResult& r);
    void onFinished(ScriptRunner::Outcome outcome);
    void flushRows();
    void showRecording(int steps);

    const ViewContext& context_;
    IFileDialogs* saveDialogs_;
    IScriptLines* lines_ = nullptr;
    LineControl* lineControl_ = nullptr;
    QPointer<SessionRecorder> recorder_;
    std::unique_ptr<RecentFiles> recent_;
    QPointer<ScriptExecution> execution_;
    QString path_;
    QString scriptName_ = QStringLiteral("脚本");
    ScriptRunner::Outcome outcome_ = ScriptRunner::Outcome::Running;
    qint64 elapsed_ = 0;
    QList<StepResult> results_;
    std::unique_ptr<Script> script_;  // the one running or last run, for the steps it did not reach
    SecretMask mask_;
    QSet<QString> revealed_;  // names whose values the field shows
    QStringList pendingRows_;  // step lines not yet in the list (added once per frame)
    QList<bool> pendingPassed_;
    QTimer rowTimer_;
    QTimer clockTimer_;
    QPlainTextEdit* editor_;
    QLineEdit* values_;
    QLabel* valueNames_;
    QPushButton* revealButton_;
    QMenu* revealMenu_;
    QMenu* recentMenu_;
    QListWidget* steps_;
    QProgressBar* progress_;
    QLabel* elapsedLabel_;
    QLabel* outcomeLabel_;
    QPushButton* runButton_;
    QPushButton* stopButton_;
    QPushButton* saveButton_;
    QPushButton* recordButton_;
    QLabel* recordingLabel_;
};

}  // namespace wn
