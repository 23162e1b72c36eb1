#include "views/timeline_window.h"

#include <QBrush>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <iterator>

#include "console/console.h"
#include "network/net_session.h"
#include "platform/file_dialogs.h"
#include "views/script_tools.h"

namespace wn {

namespace {

// While data is on its way, how often the timeline looks for what has timed out.
constexpr int kTickMs = 100;
// New rows join the table at most this often: a module talking fast makes thousands of rows a
// second, and the table need not move for each.
constexpr int kCatchUpMs = 100;

}  // namespace

TimelineModel::TimelineModel(Timeline& timeline, const TimelineRecord& record, QObject* parent)
    : QAbstractTableModel(parent), timeline_(timeline), record_(record)
{
    timeline_.setListener({[this](qsizetype) {
                               // Rows join the table in batches, not one by one.
                               if (!scheduled_) {
                                   scheduled_ = true;
                                   QTimer::singleShot(kCatchUpMs, this, &TimelineModel::catchUp);
                               }
                           },
                           [this](qsizetype row) {
                               if (row < shown_)
                                   emit dataChanged(index(int(row), 0),
                                                    index(int(row), TimelineRecord::ColumnCount - 1));
                           },
                           [this](qsizetype) {
                               // The oldest rows went (a tenth at a time): the table starts again.
                               beginResetModel();
                               shown_ = int(timeline_.rows().size());
                               endResetModel();
                               emit rowsArrived();
                           }});
}

int TimelineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_;
}

int TimelineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TimelineRecord::ColumnCount;
}

void TimelineModel::catchUp()
{
    scheduled_ = false;
    const int total = int(timeline_.rows().size());
    if (total > shown_) {
        beginInsertRows({}, shown_, total - 1);
        shown_ = total;
        endInsertRows();
        emit rowsArrived();
    } else if (total < shown_) {
        beginResetModel();
        shown_ = total;
        endResetModel();
    }
}

QVariant TimelineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_ || index.row() >= int(timeline_.rows().size()))
        return {};
    const TimelineRow& r = timeline_.rows()[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return record_.cell(r, index.column());
    case Qt::ToolTipRole:
        if (index.column() == TimelineRecord::Content || index.column() == TimelineRecord::Note)
            return record_.cell(r, index.column());
        return {};
    case Qt::BackgroundRole:
        // The two ends in two colours.
        return QBrush(r.side == TimelineRow::Side::Uart ? QColor(255, 255, 224) : QColor(228, 240, 255));
    case Qt::ForegroundRole:
        if (index.column() == TimelineRecord::Match || index.column() == TimelineRecord::Note) {
            switch (r.mark) {
            case TimelineRow::Mark::Matched:
                return QBrush(QColor(0, 110, 0));
            case TimelineRow::Mark::Differs:
            case TimelineRow::Mark::Lost:
            case TimelineRow::Mark::Unmatched:
                return QBrush(QColor(190, 0, 0));
            default:
                break;
            }
        }
        return {};
    default:
        return {};
    }
}

QVariant TimelineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < TimelineRecord::ColumnCount)
        return TimelineRecord::headers().at(section);
    return {};
}

TimelineWindow::TimelineWindow(const ViewContext& context, IFileDialogs& files, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context), files_(files),
      record_(timeline_, QDateTime::currentMSecsSinceEpoch() - context.clock.nowMs())
{
    setObjectName(QStringLiteral("TimelineWindow"));
    setWindowTitle(QStringLiteral("时间线"));
    resize(1100, 520);
    model_ = new TimelineModel(timeline_, record_, this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("timelineTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {50, 95, 150, 70, 40, 50, 330, 90, 60};
    for (int c = 0; c < int(std::size(widths)); ++c)
        table_->setColumnWidth(c, widths[c]);

    auto* clear = toolButton(this, "timelineClear", QStringLiteral("清空"));
    auto* save = toolButton(this, "timelineSave", QStringLiteral("保存…"));
    save->setToolTip(QStringLiteral("保存为文本或 CSV（UTF-8），密码以 *** 代替"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("timelineStatus"));
    auto* top = new QHBoxLayout;
    top->addWidget(clear);
    top->addWidget(save);
    top->addWidget(status_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    connect(clear, &QPushButton::clicked, this, [this] {
        timeline_.clear();
        refreshStatus();
    });
    connect(save, &QPushButton::clicked, this, &TimelineWindow::save);
    connect(model_, &TimelineModel::rowsArrived, this, [this] {
        // Follows the newest row unless the user scrolled up to read.
        QScrollBar* bar = table_->verticalScrollBar();
        if (bar->value() >= bar->maximum() - 2)
            QTimer::singleShot(0, table_, [t = table_] { t->scrollToBottom(); });
        refreshStatusSoon();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, &TimelineWindow::refreshStatusSoon);

    tick_ = context_.clock.makeTimer();
    tick_->setSingleShot(true);
    connect(tick_.get(), &ClockTimer::timeout, this, [this] {
        timeline_.advance(context_.clock.nowMs());
        afterEvent();
    });
    refreshStatus();
}

TimelineWindow::~TimelineWindow()
{
    listen(false);
}

void TimelineWindow::setNetSession(NetSession* session)
{
    if (session_ == session)
        return;
    for (const auto& c : std::as_const(peerFeeds_))
        disconnect(c);
    peerFeeds_.clear();
    session_ = session;
    if (listening_)
        listenToPeers();
}

void TimelineWindow::listenToPeers()
{
    if (!session_)
        return;
    Clock& clock = context_.clock;
    NetSession* s = session_;
    peerFeeds_ << connect(s, &NetSession::peerSent, this, [this, &clock](const QString& peer, const QByteArray& b) {
        timeline_.peerSent(clock.nowMs(), peer, b);
        afterEvent();
    });
    peerFeeds_ << connect(s, &NetSession::peerReceived, this, [this, &clock](const QString& peer, const QByteArray& b) {
        timeline_.peerReceived(clock.nowMs(), peer, b);
        afterEvent();
    });
    peerFeeds_ << connect(s, &NetSession::peerCame, this, [this, &clock](const QString& peer) {
        timeline_.peerEvent(clock.nowMs(), peer, QStringLiteral("已连接"));
    });
    peerFeeds_ << connect(s, &NetSession::peerWent, this, [this, &clock](const QString& peer) {
        timeline_.peerEvent(clock.nowMs(), peer, QStringLiteral("已断开"));
    });
}

void TimelineWindow::listen(bool on)
{
    if (on == listening_)
        return;
    listening_ = on;
    for (const auto& c : std::as_const(feeds_) + std::as_const(peerFeeds_))
        disconnect(c);
    feeds_.clear();
    peerFeeds_.clear();
    if (!on) {
        tick_->stop();
        return;
    }
    Clock& clock = context_.clock;
    feeds_ << connect(&context_.console, &Console::sent, this,
                      [this, &clock](const QList<Console::SendPart>& parts, const QByteArray& bytes) {
                          QStringList secrets;
                          for (const Console::SendPart& p : parts) {
                              if (p.secret)
                                  secrets << p.text;
                          }
                          timeline_.uartSent(clock.nowMs(), bytes, secrets);
                          afterEvent();
                      });
    feeds_ << connect(&context_.console.receivePipeline(), &ReceivePipeline::bytesReceived, this,
                      [this, &clock](const QByteArray& bytes) {
                          timeline_.uartReceived(clock.nowMs(), bytes);
                          afterEvent();
                      });
    listenToPeers();
}

void TimelineWindow::afterEvent()
{
    // The timer runs only while something waits for its time.
    if (timeline_.waiting()) {
        if (!tick_->isActive())
            tick_->start(kTickMs);
    } else {
        tick_->stop();
    }
}

void TimelineWindow::refreshStatusSoon()
{
    // Counted over every row: once for a burst of changes, not once per change.
    if (statusDue_)
        return;
    statusDue_ = true;
    QTimer::singleShot(kCatchUpMs, this, [this] {
        statusDue_ = false;
        refreshStatus();
    });
}

void TimelineWindow::refreshStatus()
{
    int matched = 0, differs = 0, lost = 0, unmatched = 0;
    for (const TimelineRow& r : timeline_.rows()) {
        // Counted at the end the data arrived at (or should have).
        switch (r.mark) {
        case TimelineRow::Mark::Matched:
            matched += r.sent ? 0 : 1;
            break;
        case TimelineRow::Mark::Differs:
            differs += r.sent ? 0 : 1;
            break;
        case TimelineRow::Mark::Lost:
            ++lost;
            break;
        case TimelineRow::Mark::Unmatched:
            ++unmatched;
            break;
        default:
            break;
        }
    }
    status_->setText(QStringLiteral("%1 行　一致 %2　不一致 %3　未到达 %4　无对应发送 %5（超时 %6 ms）")
                         .arg(timeline_.rows().size())
                         .arg(matched)
                         .arg(differs)
                         .arg(lost)
                         .arg(unmatched)
                         .arg(timeline_.timeoutMs()));
}

bool TimelineWindow::saveTo(const QString& path)
{
    const QByteArray bytes =
        path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? record_.csv() : record_.text();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        status_->setText(QStringLiteral("无法写入 %1：%2").arg(path, f.errorString()));
        return false;
    }
    status_->setText(QStringLiteral("已保存 %1").arg(path));
    return true;
}

void TimelineWindow::save()
{
    const QString path = files_.saveFileName(QStringLiteral("保存时间线"), QStringLiteral("时间线.csv"),
                                             QStringLiteral("CSV 文件 (*.csv);;文本文件 (*.txt)"));
    if (!path.isEmpty())
        saveTo(path);
}

void TimelineWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    listen(true);
}

void TimelineWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    listen(false);
}

TimelineView::TimelineView(QWidget& window, const ViewContext& context, IFileDialogs* files)
    : QObject(&window), window_(window), context_(context), files_(files)
{
    setObjectName(QStringLiteral("TimelineView"));
    if (!files_) {
        ownFiles_ = std::make_unique<QtFileDialogs>(&window_);
        files_ = ownFiles_.get();
    }
    // An entry of the command pages' menu.
    auto* more = new QMenu(&window_);
    more->setObjectName(QStringLiteral("SSTab1/more"));
    QAction* open = more->addAction(QStringLiteral("时间线…"));
    open->setObjectName(QStringLiteral("OpenTimelineWindow"));
    connect(open, &QAction::triggered, this, [this] { timelineWindow(); });
}

TimelineView::~TimelineView() = default;

TimelineWindow* TimelineView::timelineWindow()
{
    if (!timeline_) {
        timeline_ = new TimelineWindow(context_, *files_, &window_);
        timeline_->setNetSession(session_);
    }
    timeline_->show();
    timeline_->raise();
    return timeline_;
}

void TimelineView::setNetSession(NetSession* session)
{
    session_ = session;
    if (timeline_)
        timeline_->setNetSession(session);
}

}  // namespace wn
