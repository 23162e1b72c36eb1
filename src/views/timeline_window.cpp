#include "views/timeline_window.h"

#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QGlyphRun>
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
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "console/console.h"
#include "network/net_session.h"
#include "platform/file_dialogs.h"
#include "views/script_tools.h"
#include "widgets/quiet_scroll_bar.h"

namespace wn {

namespace {

// New rows join the table this long after the first of them: a module talking fast makes
// thousands of rows a second, and the table need not move for each.
constexpr int kCatchUpMs = 100;
// While rows keep coming, the table moves at most this often (and at most every two seconds
// while they come by the hundred): each move paints every row on the screen anew, and rows
// passing by a thousand a second are read after they stop, not before.
constexpr int kStreamCatchUpMs = 500;
constexpr int kFloodCatchUpMs = 2000;
constexpr int kFloodRows = 200;
// The status line counts again at most this often.
constexpr int kStatusMs = 500;

QString cut(const QString& text, int chars)
{
    return text.size() <= chars ? text : text.left(chars) + QStringLiteral("…");
}

// Draws short texts glyph by glyph from glyphs looked up once per character: laying a text out
// shapes it (and eliding it lays it out again), which for the few hundred cells painted each
// time the table moves was most of the window's cost. Only characters that need no shaping
// qualify: printable Latin, CJK and their punctuation, neither marks nor controls; any other
// text is left to the caller. Kerning between Latin letters is given up, which a table's short
// cells do not miss.
class GlyphCache {
public:
    // Draws `text` from `origin` (its baseline's left end), cut with "…" to `width`; false
    // (nothing drawn) when a character does not qualify.
    bool draw(QPainter* painter, const QFont& font, QPointF origin, qreal width, QStringView text)
    {
        if (font != font_) {
            font_ = font;
            fonts_.clear();
            glyphs_.clear();
        }
        const Glyph* ellipsis = nullptr;
        qreal x = 0;
        qsizetype n = 0;
        qreal cutAt = -1;  // where "…" goes, once the text is known not to fit
        qsizetype cutN = 0;
        for (const QChar c : text) {
            const Glyph* g = glyph(c.unicode());
            if (!g)
                return false;
            if (x + g->advance > width) {
                ellipsis = glyph(0x2026);
                if (!ellipsis)
                    return false;
                break;
            }
            x += g->advance;
            ++n;
        }
        if (ellipsis) {
            // Back to where the "…" fits after the last whole character.
            cutN = n;
            cutAt = x;
            while (cutN > 0 && cutAt + ellipsis->advance > width)
                cutAt -= glyph(text[--cutN].unicode())->advance;
            n = cutN;
        }
        // One run for each font the glyphs come from (a Latin font and a CJK one, say).
        const auto flush = [&](int which, QList<quint32>& indexes, QList<QPointF>& positions) {
            if (indexes.isEmpty())
                return;
            QGlyphRun run;
            run.setRawFont(fonts_[which]);
            run.setGlyphIndexes(indexes);
            run.setPositions(positions);
            painter->drawGlyphRun(origin, run);
            indexes.clear();
            positions.clear();
        };
        QList<quint32> indexes;
        QList<QPointF> positions;
        int runFont = -1;
        x = 0;
        for (qsizetype i = 0; i <= n; ++i) {
            const Glyph* g = i < n ? glyph(text[i].unicode()) : ellipsis;
            if (!g)
                break;
            if (g->font != runFont) {
                if (runFont >= 0)
                    flush(runFont, indexes, positions);
                runFont = g->font;
            }
            indexes.append(g->index);
            // On whole pixels, as hinted text is: each glyph is rendered and kept once, not once
            // for every fraction of a pixel it happens to start at.
            positions.append(QPointF(std::round(x), 0));
            x += g->advance;
        }
        if (runFont >= 0)
            flush(runFont, indexes, positions);
        return true;
    }

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
        int font = -1;  // in fonts_; -1: the character does not qualify
    };

    static bool qualifies(char16_t u)
    {
        if (u >= 0x20 && u < 0x7f)
            return true;
        const bool range = (u >= 0xa0 && u < 0x300) || (u >= 0x2010 && u < 0x2028) || (u >= 0x2030 && u < 0x205f)
            || (u >= 0x3000 && u < 0xa000) || (u >= 0xac00 && u < 0xd7a4) || (u >= 0xf900 && u < 0xfb00)
            || (u >= 0xff01 && u < 0xffef);
        return range && !QChar::isMark(u) && QChar::isPrint(u);
    }

    const Glyph* glyph(char16_t u)
    {
        auto it = glyphs_.find(u);
        if (it == glyphs_.end())
            it = glyphs_.insert(u, lookUp(u));
        return it->font >= 0 ? &*it : nullptr;
    }

    Glyph lookUp(char16_t u)
    {
        Glyph g;
        if (!qualifies(u))
            return g;
        // Laid out once, alone, to learn which font Qt takes it from and how wide it is.
        QTextLayout layout(QString(QChar(u)), font_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (!line.isValid() || runs.size() != 1 || runs[0].glyphIndexes().size() != 1)
            return g;
        const QRawFont raw = runs[0].rawFont();
        g.index = runs[0].glyphIndexes().front();
        g.advance = line.horizontalAdvance();
        g.font = int(fonts_.indexOf(raw));
        if (g.font < 0) {
            g.font = int(fonts_.size());
            fonts_.append(raw);
        }
        return g;
    }

    QFont font_;
    QList<QRawFont> fonts_;
    QHash<char16_t, Glyph> glyphs_;
};

// Paints a cell's text once: the style's own item painting lays out each text up to four times
// (to size it, to elide it, to draw it), which on a busy line was most of the window's cost. The
// texts are drawn from glyphs kept per character where they can be; the others of the columns
// whose values repeat (a side, a direction, a count of bytes) are laid out once and kept. A cell
// neither selected nor under the mouse takes its text and colours from the model directly.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(QList<int> kept, QObject* parent) : QStyledItemDelegate(parent), keptColumns_(std::move(kept)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = qobject_cast<const TimelineModel*>(index.model());
        constexpr auto busy = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
        if (model && !(option.state & busy)) {
            QColor foreground;
            const QString text = model->cellText(index.row(), index.column());
            painter->fillRect(option.rect, model->background(index.row()));
            foreground = model->foreground(index.row(), index.column());
            if (!foreground.isValid())
                foreground = option.palette.color(group(option), QPalette::Text);
            drawText(painter, option, index.column(), text, foreground);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        QString text;
        std::swap(text, opt.text);
        if (opt.state & busy)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // the text is left to us
        else if (opt.backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(opt.rect, opt.backgroundBrush);
        QColor foreground = opt.palette.color(
            group(opt), (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
        drawText(painter, opt, index.column(), text, foreground);
    }

private:
    static constexpr qsizetype kKept = 256;
    static constexpr int kSlack = 3;  // room left for what kerning and rounding might add

    static QPalette::ColorGroup group(const QStyleOptionViewItem& opt)
    {
        return !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
            : !(opt.state & QStyle::State_Active)   ? QPalette::Inactive
                                                    : QPalette::Normal;
    }

    void drawText(QPainter* painter, const QStyleOptionViewItem& opt, int column, const QString& text,
                  const QColor& colour) const
    {
        if (text.isEmpty())
            return;
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect rect = opt.rect.adjusted(margin, 0, -margin, 0);
        if (rect.width() <= 0)
            return;
        if (narrowest_ == 0 || opt.font != font_) {
            font_ = opt.font;
            metrics_.emplace(font_);
            const QFontMetrics& fm = *metrics_;
            const QFontMetricsF fmf(font_);
            narrowest_ = fm.horizontalAdvance(QLatin1Char('x'));
            for (int c = 0x20; c < 0x7f; ++c) {
                advance_[c - 0x20] = fmf.horizontalAdvance(QLatin1Char(char(c)));
                narrowest_ = std::min(narrowest_, fm.horizontalAdvance(QLatin1Char(char(c))));
            }
            narrowest_ = std::max(1, narrowest_);
            kept_.clear();
        }
        const QFontMetrics& fm = *metrics_;
        const int y = rect.top() + (rect.height() - fm.height()) / 2;
        const QPen pen = painter->pen();
        painter->setPen(colour);
        if (!glyphs_.draw(painter, font_, QPointF(rect.left(), y + fm.ascent()), rect.width(), text)) {
            const QFont font = painter->font();
            painter->setFont(font_);
            if (keptColumns_.contains(column)) {
                const auto key = std::make_pair(text, rect.width());
                auto it = kept_.find(key);
                if (it == kept_.end()) {
                    if (kept_.size() >= kKept)
                        kept_.clear();
                    QStaticText laid(elided(fm, text, rect.width()));
                    laid.setTextFormat(Qt::PlainText);
                    laid.prepare(QTransform(), font_);
                    it = kept_.insert(key, laid);
                }
                painter->drawStaticText(rect.left(), y, *it);
            } else {
                painter->drawText(QPoint(rect.left(), y + fm.ascent()), elided(fm, text, rect.width()));
            }
            painter->setFont(font);
        }
        painter->setPen(pen);
    }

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
    mutable std::optional<QFontMetrics> metrics_;
    mutable int narrowest_ = 0;
    mutable qreal advance_[0x7f - 0x20] = {};
    mutable QHash<std::pair<QString, int>, QStaticText> kept_;
    mutable GlyphCache glyphs_;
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

const TimelineRow* TimelineModel::row(int row) const
{
    if (row < 0 || row >= shown_ || row >= int(timeline_.rows().size()))
        return nullptr;
    return &timeline_.rows()[std::size_t(row)];
}

QString TimelineModel::cellText(int row, int column) const
{
    const TimelineRow* r = this->row(row);
    if (!r)
        return {};
    if (column == TimelineRecord::Content)
        return cut(record_.cell(*r, column), kCellChars);
    return record_.cell(*r, column);
}

QColor TimelineModel::background(int row) const
{
    // The two ends in two colours.
    const TimelineRow* r = this->row(row);
    if (!r)
        return {};
    return r->side == TimelineRow::Side::Uart ? QColor(255, 255, 224) : QColor(228, 240, 255);
}

QColor TimelineModel::foreground(int row, int column) const
{
    const TimelineRow* r = this->row(row);
    if (!r || (column != TimelineRecord::Match && column != TimelineRecord::Note))
        return {};
    switch (r->mark) {
    case TimelineRow::Mark::Matched:
        return QColor(0, 110, 0);
    case TimelineRow::Mark::Differs:
    case TimelineRow::Mark::Lost:
    case TimelineRow::Mark::Unmatched:
        return QColor(190, 0, 0);
    default:
        return {};
    }
}

QVariant TimelineModel::data(const QModelIndex& index, int role) const
{
    const TimelineRow* r = index.isValid() ? row(index.row()) : nullptr;
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::ToolTipRole:
        if (index.column() == TimelineRecord::Content || index.column() == TimelineRecord::Note)
            return cut(record_.cell(*r, index.column()), kTipChars);
        return {};
    case Qt::BackgroundRole:
        return QBrush(background(index.row()));
    case Qt::ForegroundRole:
        if (const QColor c = foreground(index.row(), index.column()); c.isValid())
            return QBrush(c);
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
    // Rows coming by the thousand change the bar's range at each catch-up; its handle stays at
    // the bottom, a few pixels long.
    quietVerticalScrollBar(*table_);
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
    // The timer runs only while something waits for its time, and wakes when the first of them
    // is due. It follows that time later too: on a busy line a line is always waiting for its
    // end, each one's wait starting a read later than the last's, and a timer left at the first
    // would wake the program for nothing every 300 ms while data flows.
    const qint64 due = timeline_.nextDueMs();
    if (due < 0) {
        tick_->stop();
    } else if (!tick_->isActive() || due != tickDueMs_) {
        tickDueMs_ = due;
        tick_->start(int(std::clamp<qint64>(due - context_.clock.nowMs(), 1, Timeline::kDefaultTimeoutMs)));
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
