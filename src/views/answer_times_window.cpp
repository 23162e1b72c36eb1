/*
 * Shows the answer-time statistics gathered by an AnswerTimes and exports them as CSV.
 * AnswerTimesView owns that AnswerTimes, adds the log option and a menu entry, and makes the table
 * window the first time it is asked for. AnswerTimesWindow rebuilds its table from times_.table()
 * at three points: each time it is shown, when a decision arrives while it is visible, and after
 * the user clears the table. Export writes the table's own CSV to a path chosen through the
 * file-dialog interface and reports success or failure in the status label.
 */
#include "views/answer_times_window.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/file_dialogs.h"

namespace wn {

AnswerTimesWindow::AnswerTimesWindow(AnswerTimes& times, IFileDialogs& files, QWidget* parent)
    : QWidget(parent, Qt::Window), times_(times), files_(files)
{
    setObjectName(QStringLiteral("AnswerTimesWindow"));
    setWindowTitle(QStringLiteral("命令耗时"));
    resize(720, 300);
    auto* csv = new QPushButton(QStringLiteral("导出 CSV…"), this);
    csv->setObjectName(QStringLiteral("answerTimesCsv"));
    csv->setAutoDefault(false);
    auto* clear = new QPushButton(QStringLiteral("清空"), this);
    clear->setObjectName(QStringLiteral("answerTimesClear"));
    clear->setAutoDefault(false);
    status_ = new QLabel(QStringLiteral("从最后一个字节发出到最终应答（OK、ERROR、SEND OK…）的时间。"), this);
    status_->setObjectName(QStringLiteral("answerTimesStatus"));
    // Six columns, matching the six cells refresh() writes per row.
    table_ = new QTableWidget(0, 6, this);
    table_->setObjectName(QStringLiteral("answerTimesTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("命令"), QStringLiteral("次数"), QStringLiteral("未应答"),
                                       QStringLiteral("最短 (ms)"), QStringLiteral("中位 (ms)"),
                                       QStringLiteral("最长 (ms)")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 6; ++c)
        table_->setColumnWidth(c, 80);
    auto* top = new QHBoxLayout;
    top->addWidget(status_, 1);
    top->addWidget(clear);
    top->addWidget(csv);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    connect(csv, &QPushButton::clicked, this, &AnswerTimesWindow::exportCsv);
    connect(clear, &QPushButton::clicked, this, [this] {
        times_.clearTable();
        refresh();
    });
    // Decisions that arrive while the window is hidden are skipped; showEvent catches up by
    // refreshing whenever the window is shown.
    connect(&times_, &AnswerTimes::decided, this, [this] {
        if (isVisible())
            refresh();
    });
}

void AnswerTimesWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void AnswerTimesWindow::refresh()
{
    // setRowCount drops surplus rows and adds empty ones. Existing items are reused, and new items
    // are made only for cells that have none yet.
    const QList<AnswerRow> rows = times_.table().rows();
    table_->setRowCount(int(rows.size()));
    // A negative time stands for no value and is shown as a dash.
    auto ms = [](qint64 v) { return v < 0 ? QStringLiteral("—") : QString::number(v); };
    for (int r = 0; r < rows.size(); ++r) {
        const AnswerRow& row = rows[r];
        const QStringList cells = {row.command,   QString::number(row.count), QString::number(row.unanswered),
                                   ms(row.minMs), ms(row.medianMs),           ms(row.maxMs)};
        for (int c = 0; c < cells.size(); ++c) {
            QTableWidgetItem* item = table_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                // Every column after the command name holds a number and is right-aligned.
                if (c > 0)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table_->setItem(r, c, item);
            }
            item->setText(cells[c]);
        }
        if (!row.lastFinal.isEmpty())
            table_->item(r, 0)->setToolTip(QStringLiteral("最后应答：%1").arg(QString::fromLatin1(row.lastFinal)));
    }
}

void AnswerTimesWindow::exportCsv()
{
    const QString path = files_.saveFileName(QStringLiteral("导出命令耗时"), QStringLiteral("命令耗时.csv"),
                                             QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QFile f(path);
    const QByteArray bytes = times_.table().csv();
    // A failed open, a short write or a failed flush each count as failure. The QFile closes when
    // it goes out of scope.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        status_->setText(QStringLiteral("无法写入 %1").arg(path));
    else
        status_->setText(QStringLiteral("已导出 %1").arg(path));
}

AnswerTimesView::AnswerTimesView(QWidget& window, Console& console, IFileDialogs* files, Clock& clock)
    : QObject(&window), parentWindow_(window), times_(console, clock), files_(files)
{
    setObjectName(QStringLiteral("AnswerTimesView"));
    // When no dialogs are passed in, the view makes and owns Qt ones, parented to the window.
    if (!files_) {
        ownFiles_ = std::make_unique<QtFileDialogs>(&window);
        files_ = ownFiles_.get();
    }
    logOption_ = new QAction(QStringLiteral("显示应答耗时"), this);
    logOption_->setObjectName(QStringLiteral("AnswerTimes"));
    logOption_->setCheckable(true);
    logOption_->setToolTip(QStringLiteral("在每条指令的最终应答（OK、ERROR…）后面写出它的应答耗时，如“+23 ms”"));
    connect(logOption_, &QAction::toggled, this, [this](bool on) { times_.setLogNotes(on); });
    // Beside the scan and link windows in the command pages' menu.
    if (auto* more = window.findChild<QMenu*>(QStringLiteral("SSTab1/more"))) {
        QAction* open = more->addAction(QStringLiteral("命令耗时…"));
        open->setObjectName(QStringLiteral("OpenAnswerTimesWindow"));
        connect(open, &QAction::triggered, this, [this] { this->window(); });
    }
}

AnswerTimesView::~AnswerTimesView() = default;

AnswerTimesWindow* AnswerTimesView::window()
{
    // window_ is a QPointer, so it reads null once the window is destroyed and a new window is
    // made on the next call.
    if (!window_)
        window_ = new AnswerTimesWindow(times_, *files_, &parentWindow_);
    window_->show();
    window_->raise();
    return window_;
}

}  // namespace wn
