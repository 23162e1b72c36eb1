#include "views/timeline_window.h"

#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "console/console.h"
#include "network/net_session.h"
#include "platform/file_dialogs.h"
#include "views/script_tools.h"

namespace wn {

namespace {

// While data is on its way, how often the timeline looks for what has timed out.
constexpr int kTickMs = 100;
// New rows join the table this long after the first of them: a module talking fast makes
// thousands of rows a second, and the table need not move for each.
constexpr int kCatchUpMs = 100;
// While rows keep coming, the table moves at most this often (and at most once a second while
// they come by the hundred): each move paints every row on the screen anew, and rows passing by
// a thousand a second are read after they stop, not before.
constexpr int kStreamCatchUpMs = 500;
constexpr int kFloodCatchUpMs = 1000;
constexpr int kFloodRows = 200;
// The status line counts again at most this often.
constexpr int kStatusMs = 500;

QString cut(const QString& text, int chars)
{
    return text.size() <= chars ? text : text.left(chars) + QStringLiteral("…");
}

// Paints a cell's text once: the style's own item painting lays out each text up to four times
// (to size it, to elide it, to draw it), which on a busy line was most of the window's cost. The
// texts of the columns whose values repeat (a side, a direction, a count of bytes) are laid out
// once and kept.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(QList<int> kept, QObject* parent) : QStyledItemDelegate(parent), keptColumns_(std::move(kept)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        QString text;
        std::swap(text, opt.text);
        if (opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver))
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // the text is left to us
        else if (opt.backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(opt.rect, opt.backgroundBrush);
        if (text.isEmpty())
            return;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect rect = opt.rect.adjusted(margin, 0, -margin, 0);
        if (rect.width() <= 0)
            return;
        const QFontMetrics fm(opt.font);
        const QFontMetricsF fmf(opt.font);
        if (narrowest_ == 0 || opt.font != font_) {
            font_ = opt.font;
            narrowest_ = fm.horizontalAdvance(QLatin1Char('x'));
            for (int c = 0x20; c < 0x7f; ++c) {
                advance_[c - 0x20] = fmf.horizontalAdvance(QLatin1Char(char(c)));
                narrowest_ = std::min(narrowest_, fm.horizontalAdvance(QLatin1Char(char(c))));
            }
            narrowest_ = std::max(1, narrowest_);
            kept_.clear();
        }
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
            : !(opt.state & QStyle::State_Active)                               ? QPalette::Inactive
                                                                                : QPalette::Normal;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(
            group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        const int y = rect.top() + (rect.height() - fm.height()) / 2;
        if (keptColumns_.contains(index.column())) {
            const auto key = std::make_pair(text, rect.width());
            auto it = kept_.find(key);
            if (it == kept_.end()) {
                if (kept_.size() >= kKept)
                    kept_.clear();
                QStaticText laid(elided(fm, text, rect.width()));
                laid.setTextFormat(Qt::PlainText);
                laid.prepare(QTransform(), opt.font);
                it = kept_.insert(key, laid);
            }
            painter->drawStaticText(rect.left(), y, *it);
        } else {
            painter->drawText(QPoint(rect.left(), y + fm.ascent()), elided(fm, text, rect.width()));
        }
        painter->restore();
    }

private:
    static constexpr qsizetype kKept = 256;
    static constexpr int kSlack = 3;  // room left for what kerning and rounding might add

    QString elided(const QFontMetrics& fm, QString text, int width) const
    {
        // Printable ASCII that fits by the widths of its characters (a number, a time) is shown
        // as it is, without laying it out to measure it first.
        qreal sum = 0;
        bool ascii = true;
        for (const QChar c : std::as_const(text)) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u >= 0x7f) {
                ascii = false;
                break;
            }
            sum += advance_[u - 0x20];
            if (sum > width)
                break;
        }
        if (ascii && sum + kSlack <= width)
            return text;
        // No more characters than could fit were all of them the narrowest: what is laid out
        // stays short whatever the row carries.
        const int fits = width / narrowest_ + 2;
        if (text.size() <= fits)
            return fm.elidedText(text, Qt::ElideRight, width);
        text.truncate(fits);
        const QString cut = fm.elidedText(text, Qt::ElideRight, width);
        return cut != text ? cut : fm.elidedText(text.chopped(1) + QChar(0x2026), Qt::ElideRight, width);
    }

    QList<int> keptColumns_;
    // The narrowest printable ASCII character of the font last painted with.
    mutable QFont font_;
    mutable int narrowest_ = 0;
    mutable qreal advance_[0x7f - 0x20] = {};
    mutable QHash<std::pair<QString, int>, QStaticText> kept_;
};

}  // namespace

TimelineModel::TimelineModel(Timeline& timeline, const TimelineRecord& record, QObject* parent)
    : QAbstractTableModel(parent), timeline_(timeline), record_(record)
{
    timeline_.setListener({[this](qsizetype) { schedule(); },
                           [this](qsizetype row) {
                               if (row < shown_)
                                   emit dataChanged(index(int(row), 0),
                                                    index(int(row), TimelineRecord::ColumnCount - 1));
                           },
                           [this](qsizetype n) { drop(n); }});
}

void TimelineModel::schedule()
{
    // Rows join the table in batches, not one by one; soon after a quiet spell, less often in a
    // flood.
    if (scheduled_)
        return;
    scheduled_ = true;
    int ms = kCatchUpMs;
    if (sinceCatchUp_.isValid()) {
        const int gap = lastBatch_ >= kFloodRows ? kFloodCatchUpMs : kStreamCatchUpMs;
        ms = int(std::clamp<qint64>(gap - sinceCatchUp_.elapsed(), kCatchUpMs, gap));
    }
    QTimer::singleShot(ms, this, &TimelineModel::catchUp);
}

void TimelineModel::drop(qsizetype count)
{
    // The oldest rows went (a tenth at a time, or all of them): they leave the top of the table,
    // and the rows below keep their selection and place.
    const int n = int(std::min<qsizetype>(count, shown_));
    if (n > 0) {
        beginRemoveRows({}, 0, n - 1);
        shown_ -= n;
        endRemoveRows();
    }
    if (shown_ > int(timeline_.rows().size())) {
        beginResetModel();
        shown_ = int(timeline_.rows().size());
        endResetModel();
    }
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
    sinceCatchUp_.start();
    const int total = int(timeline_.rows().size());
    lastBatch_ = std::max(0, total - shown_);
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
        if (index.column() == TimelineRecord::Content)
            return cut(record_.cell(r, index.column()), kCellChars);
        return record_.cell(r, index.column());
    case Qt::ToolTipRole:
        if (index.column() == TimelineRecord::Content || index.column() == TimelineRecord::Note)
            return cut(record_.cell(r, index.column()), kTipChars);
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
    table_->setItemDelegate(new CellDelegate({TimelineRecord::Side, TimelineRecord::Direction, TimelineRecord::Link,
                                              TimelineRecord::Bytes, TimelineRecord::Transit},
                                             table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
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
        // With the rows, so the window is painted once for both.
        refreshStatus();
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
    QTimer::singleShot(kStatusMs, this, [this] {
        statusDue_ = false;
        refreshStatus();
    });
}

void TimelineWindow::refreshStatus()
{
    // Counted at the end the data arrived at (or should have).
    using Mark = TimelineRow::Mark;
    const qsizetype matched = timeline_.count(Mark::Matched, false);
    const qsizetype differs = timeline_.count(Mark::Differs, false);
    const qsizetype lost = timeline_.count(Mark::Lost, false) + timeline_.count(Mark::Lost, true);
    const qsizetype unmatched = timeline_.count(Mark::Unmatched, false) + timeline_.count(Mark::Unmatched, true);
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
