#pragma once
// "命令耗时": every command's answer time as a table (command, count, unanswered, shortest,
// median, longest), exported as CSV; and the receive log's option that writes each answer time
// beside its final line. The times are gathered from the console's sends whatever sent them.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "answer_times/answer_times.h"

class QAction;
class QLabel;
class QMenu;
class QTableWidget;

namespace wn {

class IFileDialogs;

class AnswerTimesWindow : public QWidget {
    Q_OBJECT
public:
    AnswerTimesWindow(AnswerTimes& times, IFileDialogs& files, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    void exportCsv();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AnswerTimes& times_;
    IFileDialogs& files_;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
};

// The answer times of the window's console: the "命令耗时…" entry in the command pages' menu
// ("SSTab1/more"), and "显示应答耗时" in the receive log's menu (`logOption`, placed by the caller).
class AnswerTimesView : public QObject {
    Q_OBJECT
public:
    AnswerTimesView(QWidget& window, Console& console, IFileDialogs* files, Clock& clock = steadyClock());
    ~AnswerTimesView() override;

    AnswerTimes& times() { return times_; }
    QAction* logOption() const { return logOption_; }
    AnswerTimesWindow* window();  // made on first use, shown

private:
    QWidget& parentWindow_;
    AnswerTimes times_;
    IFileDialogs* files_ = nullptr;
    std::unique_ptr<IFileDialogs> ownFiles_;
    QAction* logOption_ = nullptr;
    QPointer<AnswerTimesWindow> window_;
};

}  // namespace wn
