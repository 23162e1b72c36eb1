#include "logview/log_view.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "core/line_ends.h"
#include "core/receive_views.h"
#include "form/text_box.h"
#include "logview/scroll_bars.h"
#include "widgets/opaque.h"
#include "widgets/quiet_scroll_bar.h"

namespace wn {

namespace {
// Text moved into the box per step of a slice; the time budget is checked between steps.
constexpr qsizetype kStep = 32 * 1024;
// Received lines to a paragraph. The box lays out whole paragraphs: every step lays out those
// that fill the view from the bottom, so a paragraph much taller than the view lays out lines
// nobody sees; a short one costs memory per line.
constexpr int kLinesPerBlock = 16;
// ...and at least this many characters, up to kMaxLinesPerBlock rows: a paragraph costs about
// 300 bytes, which short rows (a narrow log folds its lines into many) would otherwise multiply.
constexpr qsizetype kBlockChars = 2048;
constexpr int kMaxLinesPerBlock = 64;
}  // namespace

LogView::LogView(QPlainTextEdit* edit, QObject* parent) : QObject(parent), edit_(edit)
{
    edit_->setUndoRedoEnabled(false);
    // One stray key must not wipe what was received: typing, pasting and deleting are off;
    // selecting, Select All and copying stay, and the caret shows as the platform shows it in
    // read-only text.
    edit_->setReadOnly(true);
    // Repainted only when its handle moves: a growing log changes the range at every step.
    quietVerticalScrollBar(*edit_);
    find_ = new LogFind(edit_, this);
    // Copies and finds take a folded line whole.
    find_->setFoldTest([this](int position) { return isFold(position); });
    copyHex_ = makeCopyHexAction(edit_, this, [this] { return selectedText(); });
    if (auto* box = qobject_cast<TextBox*>(edit_))
        box->setSelectionText([this] { return selectedText(); });
    // Latin and Chinese text need no shaping engine: laying the glyphs out directly looks the
    // same and costs a fraction, which matters for a log that lays out every line it receives.
    QFont font = edit_->font();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    edit_->setFont(font);
    // A log always shows both scroll bars. The box would otherwise lay out its children again
    // after every change of a scroll bar's range, which a growing log makes on every step: each
    // time both bars and the panels behind them are painted anew.
    keepScrollBarsFixed(*edit_);
    for (QScrollBar* bar : {edit_->horizontalScrollBar(), edit_->verticalScrollBar()})
        keepOpaque(bar, Covers::Paint);
    // The text view fills its own background; a scroll bar paints all of its area. Marked so,
    // a step of the log repaints the view and the bar alone, not the panels behind them.
    keepOpaque(edit_->viewport(), Covers::Fill);
    // Scroll lock: the user's own scrolling decides whether the view follows the newest line;
    // the log's own changes (appending, dropping the oldest lines, going to the end) do not.
    // The bar's own actions (wheel, trough, arrows, dragging) are told before the view moves,
    // and the box moves it with the bar's signals held; keys in the text move it openly.
    QScrollBar* vbar = edit_->verticalScrollBar();
    connect(vbar, &QScrollBar::valueChanged, this, [this, vbar](int value) {
        if (ownScroll_ == 0)
            setFollowing(value >= vbar->maximum());
    });
    connect(vbar, &QScrollBar::actionTriggered, this, [this, vbar] {
        setFollowing(vbar->sliderPosition() >= vbar->maximum());
        // The user moves on from where the dropped lines were.
        dropNotice_->hide();
    });
    connect(find_, &LogFind::hitShown, this, [this] { following_ = false; });
    marker_ = new QPushButton(QStringLiteral("▼ 有新数据，点击回到末尾"), edit_);
    marker_->setObjectName(QStringLiteral("LogMoreBelow"));
    marker_->setCursor(Qt::PointingHandCursor);
    marker_->setFocusPolicy(Qt::NoFocus);
    marker_->setToolTip(QStringLiteral("查看历史数据时新数据不会移动视图；点击回到末尾并继续跟随新数据"));
    marker_->hide();
    connect(marker_, &QPushButton::clicked, this, &LogView::followAgain);
    dropNotice_ = new QLabel(QStringLiteral("▲ 正在查看的内容已超出日志容量被删除，这里是现存最早的数据"), edit_);
    dropNotice_->setObjectName(QStringLiteral("LogDropped"));
    dropNotice_->setAutoFillBackground(true);
    dropNotice_->setFrameShape(QFrame::Box);
    dropNotice_->setMargin(3);
    dropNotice_->setWordWrap(true);
    dropNotice_->setToolTip(QStringLiteral("日志超过容量上限时最早的行被删除；视图停在现存最早的一行"));
    dropNotice_->hide();
    flushTimer_.setSingleShot(true);
    flushTimer_.setObjectName(QStringLiteral("logFlush"));
    connect(&flushTimer_, &QTimer::timeout, this, [this] {
        flushSlice(kSliceMs);
        sinceFlush_.start();
        // Still behind: carry on at the next turn, after the events that waited meanwhile.
        if (pendingSize() > 0)
            flushTimer_.start(0);
        emit stepped();
    });
}

LogView::~LogView()
{
    if (auto* box = qobject_cast<TextBox*>(edit_.data()))
        box->setSelectionText({});
}

QAction* LogView::findAction() const
{
    return find_->findAction();
}

int LogView::hexBytesPerLine() const
{
    if (!edit_)
        return HexLines::kPerLine;
    const QFontMetrics metrics(edit_->font());
    const int margin = 2 * int(edit_->document()->documentMargin()) + metrics.averageCharWidth();
    const int room = edit_->viewport()->width() - margin;
    for (int n = HexLines::kPerLine; n > 4; n /= 2) {
        // Widest pairs and a full-width character for every two bytes beside them.
        const QString line =
            QStringLiteral("DD ").repeated(n) + QLatin1Char(' ') + QStringLiteral("中").repeated(n / 2);
        if (metrics.horizontalAdvance(line) <= room)
            return n;
    }
    return 4;
}

void LogView::setBatched(bool on)
{
    if (!on)
        flush();
    batched_ = on;
}

void LogView::setCapacity(qsizetype maxChars, qsizetype dropChars)
{
    capacity_ = std::max<qsizetype>(1, maxChars);
    drop_ = std::clamp<qsizetype>(dropChars, 1, capacity_);
}

namespace {
QTextCharFormat sentFormat()
{
    QTextCharFormat f;
    f.setForeground(LogView::sentColour());
    return f;
}
}  // namespace

void LogView::append(const QString& text)
{
    if (!edit_ || text.isEmpty())
        return;
    const QString t = normalizeLineEnds(text);
    if (!batched_) {
        QTextCursor c(edit_->document());
        c.movePosition(QTextCursor::End);
        syncTail();
        if (mayHaveSent_)
            c.setCharFormat(QTextCharFormat());
        {
            const QScopedValueRollback guard(ownScroll_, ownScroll_ + 1);
            insert(c, t);
            enforceCapacity();
        }
        afterAppend();
        return;
    }
    pending_ += t;
    scheduleFlush();
}

void LogView::appendSent(const QString& text)
{
    if (!edit_ || text.isEmpty())
        return;
    const QString t = normalizeLineEnds(text);
    mayHaveSent_ = true;
    if (!batched_) {
        QTextCursor c(edit_->document());
        c.movePosition(QTextCursor::End);
        syncTail();
        c.setCharFormat(sentFormat());
        {
            const QScopedValueRollback guard(ownScroll_, ownScroll_ + 1);
            insert(c, t);
            enforceCapacity();
        }
        afterAppend();
        return;
    }
    sentRuns_.emplace_back(pending_.size(), pending_.size() + t.size());
    pending_ += t;
    scheduleFlush();
}

void LogView::scheduleFlush()
{
    if (!flushTimer_.isActive()) {
        const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : kFrameMs;
        flushTimer_.start(int(std::max<qint64>(kGapMs, kFrameMs - since)));
    } else if (pendingSize() > kMaxQueued && flushTimer_.remainingTime() > 0) {
        // A flood: waiting out the frame would only pile up text (memory); catch up now.
        flushTimer_.start(0);
    }
}

void LogView::flush()
{
    const bool stepDue = flushTimer_.isActive();
    while (pendingSize() > 0)
        flushSlice(-1);
    flushTimer_.stop();
    // The timed step is taken now: whoever waits for it is told.
    if (stepDue)
        emit stepped();
}

void LogView::flushSlice(qint64 budgetMs)
{
    if (!edit_ || pendingSize() == 0)
        return;
    QElapsedTimer clock;
    clock.start();
    std::optional<QScopedValueRollback<int>> guard;
    guard.emplace(ownScroll_, ownScroll_ + 1);
    // Held with the end below the view, the text goes in where nobody sees it: the view's pixels
    // stay as they are. The box would repaint all of the view for it (it repaints the whole view
    // for any change that spans paragraphs), at every step of a busy line while the user reads
    // history. Asked before the text goes in, while the layout still matches the text.
    QWidget* view = edit_->viewport();
    const bool unseen = !following_ && view->updatesEnabled() && endBelowView();
    QScrollBar* bar = edit_->verticalScrollBar();
    const bool atEnd = following_ && view->updatesEnabled() && view->isVisible() && bar->value() == bar->maximum();
    QTextDocument* doc = edit_->document();
    const int rowsBefore = doc->lineCount();
    const int endBefore = doc->characterCount() - 1;
    QTextCursor c(doc);
    // Inside the edit block the cursor does not lay out the last paragraph to find its column.
    c.beginEditBlock();
    c.movePosition(QTextCursor::End);
    // The user may have typed into the log since the last slice.
    syncTail();
    while (pendingSize() > 0) {
        qsizetype n = std::min(kStep, pendingSize());
        bool sent = false;
        if (mayHaveSent_) {
            // A step stays within one colour.
            while (!sentRuns_.empty() && sentRuns_.front().second <= pendingPos_)
                sentRuns_.pop_front();
            if (!sentRuns_.empty()) {
                const auto [start, end] = sentRuns_.front();
                sent = pendingPos_ >= start;
                n = std::min(n, (sent ? end : start) - pendingPos_);
            }
            c.setCharFormat(sent ? sentFormat() : QTextCharFormat());
        }
        if (n < pendingSize() && pending_.at(pendingPos_ + n - 1).isHighSurrogate())
            ++n;
        insert(c, pending_.mid(pendingPos_, n));
        pendingPos_ += n;
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
            break;
    }
    // Following, a step of a few rows: rather than the whole view, only the row the text went
    // into and the rows below it are painted; the rows above move up as they are (showEnd()).
    // A step of more rows than half the view is painted whole, as is one that drops the oldest.
    const int rowsAdded = doc->lineCount() - rowsBefore;
    const bool shift = atEnd && doc->characterCount() <= capacity_
        && qint64(rowsAdded) * QFontMetrics(edit_->font()).lineSpacing() < view->height() / 2;
    if (unseen || shift)
        view->setAttribute(Qt::WA_UpdatesDisabled, true);
    c.endEditBlock();
    if (unseen || shift)
        view->setAttribute(Qt::WA_UpdatesDisabled, false);
    shiftFrom_ = shift ? endBefore : -1;
    if (pendingPos_ == pending_.size()) {
        pending_.clear();
        pendingPos_ = 0;
        sentRuns_.clear();
    } else if (pendingPos_ > kStep * 8 && pendingPos_ > pending_.size() / 2) {
        pending_.remove(0, pendingPos_);
        for (auto& [start, end] : sentRuns_) {
            start -= pendingPos_;
            end -= pendingPos_;
        }
        pendingPos_ = 0;
    }
    enforceCapacity();
    guard.reset();
    afterAppend();
}

bool LogView::endBelowView() const
{
    // The paragraph at the view's bottom row of pixels: when it is not the last one, the last
    // paragraph (where text goes in) starts below the view. The paragraphs in view are laid out
    // already, so this measures nothing new.
    const QWidget* view = edit_->viewport();
    if (!view->isVisible() || view->height() <= 0)
        return false;
    const QTextBlock bottom = edit_->cursorForPosition(QPoint(0, view->height() - 1)).block();
    return bottom.isValid() && bottom != edit_->document()->lastBlock();
}

namespace {

// East Asian wide characters: Hangul Jamo, CJK and its punctuation, Hangul syllables, compatibility
// ideographs and forms, full-width forms.
bool isWide(char16_t u)
{
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
        || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
        || (u >= 0xFFE0 && u <= 0xFFE6);
}

}  // namespace

// How wide the characters of a log's font are, looked up once per font: a row is folded where
// its characters' advances pass the view's width.
struct RowWidths {
    explicit RowWidths(const QPlainTextEdit& edit) : font(edit.font()), metrics(font)
    {
        for (char16_t u = 0; u < ascii.size(); ++u)
            ascii[u] = metrics.horizontalAdvance(QChar(u));
        wide = metrics.horizontalAdvance(QChar(u'中'));
        widest = std::max(wide, *std::max_element(ascii.begin(), ascii.end()));
        // A tab reaches the next stop: at most a stop's width. Left out of the widest, which
        // decides when a row is measured at all: a row with many tabs may reach past the view.
        ascii[u'\t'] = edit.tabStopDistance();
    }
    qreal of(QChar c) const
    {
        const char16_t u = c.unicode();
        if (u < ascii.size())
            return ascii[u];
        if (isWide(u) || c.isHighSurrogate())  // characters past the first plane: taken as wide
            return wide;
        if (c.isLowSurrogate())
            return 0;
        return metrics.horizontalAdvance(c);
    }
    QFont font;
    QFontMetricsF metrics;
    std::array<qreal, 128> ascii{};
    qreal wide = 0;
    qreal widest = 0;
};

const RowWidths& LogView::widths() const
{
    if (!widths_ || widths_->font != edit_->font())
        widths_ = std::make_unique<RowWidths>(*edit_);
    return *widths_;
}

qreal LogView::rowRoom() const
{
    // A log on a page the user has turned away from keeps the width it has on screen; one never
    // laid out on screen yet (its size still pending) has no width to go by.
    const QWidget* view = edit_->viewport();
    if (!edit_->window()->isVisible() || edit_->testAttribute(Qt::WA_PendingResizeEvent) || view->width() <= 0)
        return std::numeric_limits<qreal>::infinity();
    // The caret takes a pixel after the last character; however narrow the view, a row holds a
    // few characters.
    const qreal room = view->width() - 2 * edit_->document()->documentMargin() - 1;
    return std::max(room, 8 * widths().widest);
}

void LogView::insert(QTextCursor& c, const QString& t)
{
    const QTextBlock first = c.block();
    const RowWidths& w = widths();
    const qreal room = rowRoom();
    // Where `out` goes in the box.
    const int base = c.position();
    const qsizetype n = t.size();
    // The text goes into the box in one insertion, row breaks and folds in place: one insertion
    // per row would cost more than laying the rows out.
    QString out;
    out.reserve(n + n / 32 + 1);
    // A row break (a line's end or a fold) is a line separator inside the paragraph, or the end of
    // the paragraph once it is full.
    qsizetype blockStart = -blockChars_;  // where the last paragraph starts in `out`
    const auto rowBreak = [&] {
        const int rows = linesInBlock_ + 1;
        if (rows >= kMaxLinesPerBlock || (rows >= kLinesPerBlock && out.size() - blockStart >= kBlockChars)) {
            out += QLatin1Char('\n');
            linesInBlock_ = 0;
            blockStart = out.size();
        } else {
            out += QChar(QChar::LineSeparator);
            ++linesInBlock_;
        }
    };
    const auto widthOf = [&](qsizetype from, qsizetype to) {
        qreal x = 0;
        for (qsizetype i = from; i < to; ++i)
            x += w.of(t.at(i));
        return x;
    };
    // The last row so far: its width and its characters.
    qreal width = rowWidth_;
    qsizetype chars = rowChars_;
    qsizetype pos = 0;
    // The next line break at or after pos, looked for again only once passed: a long text
    // without breaks is folded many times and must not be searched to its end at every fold.
    qsizetype nl = t.indexOf(QLatin1Char('\n'));
    while (pos < n) {
        if (nl >= 0 && nl < pos)
            nl = t.indexOf(QLatin1Char('\n'), pos);
        const qsizetype lineEnd = nl < 0 ? n : nl;
        // How much of the line this row takes: all of it, unless that passes the view's width or
        // kFoldColumn characters. Only a piece that might not fit is measured.
        qsizetype end = std::min(lineEnd, pos + std::max<qsizetype>(0, kFoldColumn - chars));
        qreal x = -1;  // the width up to `end`, once measured
        if (width + qreal(end - pos) * w.widest > room) {
            x = width;
            qsizetype q = pos;
            for (; q < end; ++q) {
                const qreal a = w.of(t.at(q));
                if (x + a > room)
                    break;
                x += a;
            }
            end = q;
        }
        if (end < lineEnd && end > pos && t.at(end - 1).isHighSurrogate())
            --end;
        // A row holds at least one character (a pair of surrogates together).
        if (end == pos && chars == 0)
            end = std::min(lineEnd, pos + (t.at(pos).isHighSurrogate() ? 2 : 1));
        if (end < lineEnd) {
            out += QStringView(t).mid(pos, end - pos);
            // Remembered by where it stands, so that text() leaves it out.
            folds_.push_back(base + int(out.size()));
            rowBreak();
            pos = end;
            width = 0;
            chars = 0;
            continue;
        }
        out += QStringView(t).mid(pos, lineEnd - pos);
        if (nl < 0) {
            // The row goes on in the next text.
            width = x >= 0 ? x : width + widthOf(pos, lineEnd);
            chars += lineEnd - pos;
            pos = n;
        } else {
            rowBreak();
            width = 0;
            chars = 0;
            pos = nl + 1;
        }
    }
    c.insertText(out);
    rowWidth_ = width;
    rowChars_ = chars;
    blockChars_ = out.size() - blockStart;
    // Rows never wrap, so a paragraph's row count is known without laying it out: one more than
    // its line separators. Told to the box, the scroll bar spans the whole log at once, while
    // only the paragraphs in view are ever laid out.
    if (edit_->lineWrapMode() == QPlainTextEdit::NoWrap) {
        for (QTextBlock b = first; b.isValid(); b = b.next())
            b.setLineCount(int(b.text().count(QChar(QChar::LineSeparator))) + 1);
    }
}

void LogView::syncTail()
{
    const QString last = edit_->document()->lastBlock().text();
    const qsizetype sep = last.lastIndexOf(QChar(QChar::LineSeparator));
    const QStringView row = QStringView(last).mid(sep + 1);
    rowChars_ = row.size();
    rowWidth_ = 0;
    if (!row.isEmpty()) {
        const RowWidths& w = widths();
        for (const QChar ch : row)
            rowWidth_ += w.of(ch);
    }
    linesInBlock_ = last.count(QChar(QChar::LineSeparator));
    blockChars_ = last.size();
}

void LogView::enforceCapacity()
{
    QTextDocument* doc = edit_->document();
    if (doc->characterCount() <= capacity_)
        return;
    // Whole rows from the top, at least drop_ characters and enough to get under the cap. A line
    // that never ends is cut at one of its folds.
    const qsizetype excess = doc->characterCount() - capacity_;
    const qsizetype want = std::max(drop_, excess);
    const int at = static_cast<int>(std::min<qsizetype>(want, doc->characterCount() - 1));
    const QTextBlock block = doc->findBlock(at);
    // Cut after the end of the line that holds position `at`: a line separator inside the
    // block, or the block's own end.
    const qsizetype sep = block.text().indexOf(QChar(QChar::LineSeparator), at - block.position());
    QScrollBar* bar = edit_->verticalScrollBar();
    const int topRow = bar->value();
    const int rowsBefore = doc->lineCount();
    QTextCursor c(doc);
    c.setPosition(0);
    if (sep >= 0)
        c.setPosition(block.position() + static_cast<int>(sep) + 1, QTextCursor::KeepAnchor);
    else if (block.next().isValid())
        c.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    else
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const int removed = c.selectionEnd();
    c.removeSelectedText();
    // Folds that went with the dropped rows, the one the cut was made at included.
    while (!folds_.empty() && folds_.front() < removed)
        folds_.pop_front();
    // The rest moved up by what went (a drop takes millions of characters at once: rare).
    for (int& fold : folds_)
        fold -= removed;
    QTextBlock first = doc->firstBlock();
    // A cut inside a paragraph leaves it fewer rows than the box counted for it.
    if (edit_->lineWrapMode() == QPlainTextEdit::NoWrap)
        first.setLineCount(int(first.text().count(QChar(QChar::LineSeparator))) + 1);
    if (!following_)
        keepRowsInView(topRow - (rowsBefore - doc->lineCount()));
}

void LogView::keepRowsInView(int topRow)
{
    // The box keeps its top paragraph by number, so without this the view would slide down by
    // the paragraphs dropped, under the eyes of a user reading history.
    QScrollBar* bar = edit_->verticalScrollBar();
    reportRows();
    if (topRow >= 0) {
        bar->setValue(topRow);
        return;
    }
    // What the user was reading is gone: show the oldest line kept, and say why.
    bar->setValue(0);
    if (dropNotice_) {
        // Within the view however narrow the log is: the words wrap.
        const QRect view = edit_->viewport()->geometry();
        const int width = std::min(dropNotice_->sizeHint().width(), view.width() - 8);
        const int height = std::min(dropNotice_->heightForWidth(width), view.height() - 8);
        dropNotice_->setGeometry(view.x() + (view.width() - width) / 2, view.y() + 4, width, height);
        dropNotice_->show();
        dropNotice_->raise();
    }
}

void LogView::afterAppend()
{
    if (following_) {
        showEnd();
        return;
    }
    {
        const QScopedValueRollback guard(ownScroll_, ownScroll_ + 1);
        reportRows();
    }
    shiftFrom_ = -1;
    // Held: the view, the caret and the selection stay; the marker says more is below.
    if (marker_ && !marker_->isVisible()) {
        placeMarker();
        marker_->show();
        marker_->raise();
    }
}

void LogView::placeMarker()
{
    if (!marker_ || !edit_)
        return;
    marker_->adjustSize();
    const QRect view = edit_->viewport()->geometry();
    const QSize size = marker_->sizeHint();
    marker_->setGeometry(view.x() + (view.width() - size.width()) / 2, view.bottom() - size.height() - 4, size.width(),
                         size.height());
}

void LogView::setFollowing(bool on)
{
    following_ = on;
    if (on && marker_)
        marker_->hide();
    if (on && dropNotice_)
        dropNotice_->hide();
}

void LogView::followAgain()
{
    following_ = true;
    if (marker_)
        marker_->hide();
    if (dropNotice_)
        dropNotice_->hide();
    if (edit_)
        showEnd();
}

void LogView::reportRows()
{
    // Text that grew a paragraph the box has not laid out (the log's last one, which takes up to
    // kLinesPerBlock lines) changes the rows counted for it, but the box hears of a new size
    // only when the count of paragraphs changes: without this the scroll bar stops short of the
    // newest lines until something lays the log out again.
    QTextDocument* doc = edit_->document();
    if (doc->lineCount() != reportedLines_) {
        reportedLines_ = doc->lineCount();
        QAbstractTextDocumentLayout* layout = doc->documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
    }
}

void LogView::showEnd()
{
    const QScopedValueRollback guard(ownScroll_, ownScroll_ + 1);
    reportRows();
    // The view jumps to the end first, then the caret follows. Scrolling a visible view, or
    // placing the caret below it, measures every paragraph between the old top of the view and
    // the new one; after a large step that is all the new text, laid out only to be passed over.
    // A jump with the view's painting held measures nothing; the view is painted anew after it.
    // (The attribute, not setUpdatesEnabled(): re-enabling that repaints the whole box.)
    QWidget* view = edit_->viewport();
    QScrollBar* bar = edit_->verticalScrollBar();
    const int shiftFrom = std::exchange(shiftFrom_, -1);
    if (shiftFrom >= 0 && view->updatesEnabled()) {
        // A few new rows (flushSlice()): the box moves the pixels in view up by their height,
        // measuring the new rows alone, and paints what that uncovers; the row the text began in
        // is painted again where it now is.
        bar->setValue(bar->maximum());
        QTextCursor from(edit_->document());
        from.setPosition(std::min(shiftFrom, edit_->document()->characterCount() - 1));
        const int top = std::max(0, edit_->cursorRect(from).top());
        view->update(QRect(0, top, view->width(), view->height() - top));
    } else if (bar->value() != bar->maximum() && view->updatesEnabled()) {
        view->setAttribute(Qt::WA_UpdatesDisabled, true);
        bar->setValue(bar->maximum());
        view->setAttribute(Qt::WA_UpdatesDisabled, false);
        view->update();
    }
    edit_->moveCursor(QTextCursor::End);
    edit_->ensureCursorVisible();
}

void LogView::clear()
{
    // A step that was timed will not come: whoever waited for it is told now.
    const bool stepDue = flushTimer_.isActive();
    pending_.clear();
    pendingPos_ = 0;
    sentRuns_.clear();
    flushTimer_.stop();
    rowWidth_ = 0;
    rowChars_ = 0;
    blockChars_ = 0;
    linesInBlock_ = 0;
    folds_.clear();
    following_ = true;
    shiftFrom_ = -1;
    if (marker_)
        marker_->hide();
    if (dropNotice_)
        dropNotice_->hide();
    if (edit_) {
        const QScopedValueRollback guard(ownScroll_, ownScroll_ + 1);
        edit_->clear();
    }
    if (stepDue)
        emit stepped();
}

QString LogView::text() const
{
    if (!edit_)
        return {};
    const QString queued = pending_.mid(pendingPos_);
    // The box's plain text has one character per position, every row break a line break; the
    // folds among them are left out.
    const QString shown = edit_->document()->toPlainText();
    if (folds_.empty())
        return shown + queued;
    return withoutFolds(0, shown) + queued;
}

QString LogView::withoutFolds(qsizetype position, QStringView shown) const
{
    QString out;
    out.reserve(shown.size());
    const qsizetype first = position;
    qsizetype from = 0;
    for (auto it = std::lower_bound(folds_.begin(), folds_.end(), first);
         it != folds_.end() && *it < first + shown.size(); ++it) {
        const qsizetype at = qsizetype(*it - first);
        out += shown.mid(from, at - from);
        from = at + 1;
    }
    out += shown.mid(from);
    return out;
}

QString LogView::selectedText() const
{
    if (!edit_)
        return {};
    // The selection's text has one character per position of the box, paragraph and row breaks
    // as they stand.
    const QTextCursor c = edit_->textCursor();
    QString out = withoutFolds(c.selectionStart(), c.selectedText());
    out.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'))
        .replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    return out;
}

bool LogView::isFold(int position) const
{
    return std::binary_search(folds_.begin(), folds_.end(), position);
}

}  // namespace wn
