#pragma once
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <memory>

#include "core/log.h"
#include "logview/log_find.h"

namespace wn {

struct RowWidths;

// A log on a multi-line text box: appends at the end in place and keeps the caret and the
// view at the end.
//
// The send log takes each append at once (sends come one click at a time). The receive log is
// batched: arrivals are queued and moved into the text box in time-sliced batches, a few
// milliseconds of work per turn of the event loop, so a fast line never freezes the window.
// The first arrival after a quiet moment shows within kGapMs; while arrivals keep coming the box
// takes them at most every kFrameMs, since each step costs a layout and a repaint of the view
// whatever its size. text() and flush() give the exact content at any moment, queued text
// included. Appends are whole texts in order, so a per-line prefix or a tap on the raw bytes
// belongs in front of append(), not in here.
//
// A line wider than the view is folded on screen into rows that fit it (at most kFoldColumn
// characters when the view is not shown yet), so it reads without scrolling sideways, and no
// step lays out or draws characters outside the view: the cost of a row grows with its length.
// Rows already folded stay as they are when the view is resized. The fold is display only:
// text(), copying (as text or as hex) and find take the line whole.
//
// Received lines, and the rows of a folded line, are grouped a few to a paragraph of the text box
// (kLinesPerBlock and kBlockChars in the .cpp), joined by line separators: a paragraph costs far
// more memory than the text of one short line, and the separators show, copy and read back as
// ordinary line breaks.
//
// A log is a record of the traffic: the keyboard selects and copies but never changes it (the
// program appends; the clear buttons clear).
//
// Scroll lock: a log follows its newest line only while its view is at the end. Once the user
// scrolls up (or a find hit is shown) new text goes in below without moving the view, the caret
// or the selection, and a marker at the bottom of the view says that more arrived; scrolling
// back to the end, or clicking the marker, follows again. When the line cap drops the oldest
// lines meanwhile, the rows in view stay in view; when they themselves were dropped, the view
// shows the oldest line kept and a notice at its top says so.
//
// Past its capacity a log drops its oldest lines in one large step, so memory stays bounded.
class LogView : public QObject, public ILog {
    Q_OBJECT
public:
    static constexpr qsizetype kFoldColumn = 256;
    static constexpr qsizetype kDefaultCapacity = 36'000'000;  // characters
    static constexpr qsizetype kDefaultDrop = 4'000'000;  // at least this much goes at once
    static constexpr int kSliceMs = 10;  // work per turn of the event loop while catching up
    static constexpr int kGapMs = 15;  // gathering time after the first of a run of arrivals
    // While arrivals keep coming, the box takes them at most this often: every step into the
    // box costs a layout and a repaint, whatever its size.
    static constexpr int kFrameMs = 200;
    // Queued text past which the box stops waiting for the next frame: a flood, not a module's
    // steady output (200 ms at 921,600 baud is 18,000 characters).
    static constexpr qsizetype kMaxQueued = 6 << 20;

    explicit LogView(QPlainTextEdit* edit, QObject* parent = nullptr);
    ~LogView() override;

    // CR LF and a lone CR become one line break.
    void append(const QString& text) override;
    // The same, in the colour of sent text (sentColour()).
    void appendSent(const QString& text) override;
    void clear() override;
    static QColor sentColour() { return QColor(0, 0, 200); }
    // Everything appended and not cleared, in order, folds joined, queued text included.
    QString text() const;
    // The box's selection as text: folds left out, row breaks as line breaks.
    QString selectedText() const;
    // Whether the character at `position` of the box is a fold (a row break inside a line).
    bool isFold(int position) const;
    // How wide a row may be from here on, in pixels: what fits the view (unbounded while the
    // window is not shown or the log was never laid out; rows then fold at kFoldColumn
    // characters).
    qreal rowRoom() const;
    // Moves all queued text into the box now.
    void flush();
    qsizetype pendingSize() const { return pending_.size() - pendingPos_; }
    // Queued text will go into the box at a step already timed (see stepped()).
    bool stepScheduled() const { return flushTimer_.isActive(); }

    void setBatched(bool on);
    bool batched() const { return batched_; }
    // Largest number of characters kept, and how many at least go when it is passed.
    void setCapacity(qsizetype maxChars, qsizetype dropChars);

    QPlainTextEdit* edit() const { return edit_; }
    // "查找…" (Ctrl+F on the log) and "复制为十六进制" for the log's menu.
    QAction* findAction() const;
    QAction* copyHexAction() const { return copyHex_; }
    LogFind* find() const { return find_; }
    // The most bytes (16, 8 or 4) a hex line can hold with its text beside and still fit the
    // log's width, so nothing of it lies to the right of the view.
    int hexBytesPerLine() const;

    // Whether the view follows the newest line (see Scroll lock above).
    bool following() const { return following_; }
    // Back to the end, following again (what the marker does).
    void followAgain();
    // The marker shown while the view holds still and more has arrived below it.
    QWidget* moreBelowMarker() const { return marker_; }
    // The notice shown when the lines a held view showed were dropped at the cap.
    QWidget* droppedNotice() const { return dropNotice_; }

signals:
    // A timed step took queued text into the box (or flush() took it, or the log was cleared
    // before it): whatever else on the window follows the same data can be redrawn now, painted
    // with the log's step rather than at a moment of its own.
    void stepped();

private:
    void scheduleFlush();
    void flushSlice(qint64 budgetMs);
    void insert(QTextCursor& cursor, const QString& text);
    const RowWidths& widths() const;
    // Whether the last paragraph starts below the view (nothing in view shows it).
    bool endBelowView() const;
    void enforceCapacity();
    // After the oldest rows went while the view is held: `topRow` (counted after the drop) at the
    // top of the view again, or the notice when it went too.
    void keepRowsInView(int topRow);
    // `shown`, the box's text from `position` on, with the folds in it left out.
    QString withoutFolds(qsizetype position, QStringView shown) const;
    void syncTail();
    void showEnd();
    // Tells the box how many rows the text has now (see showEnd()).
    void reportRows();
    // After text went in: to the end while following, else the marker.
    void afterAppend();
    void placeMarker();
    void setFollowing(bool on);

    QPointer<QPlainTextEdit> edit_;
    bool batched_ = false;
    QString pending_;
    qsizetype pendingPos_ = 0;
    // Stretches of pending_ [start, end) that are sent text, in order.
    std::deque<std::pair<qsizetype, qsizetype>> sentRuns_;
    QTimer flushTimer_;
    QElapsedTimer sinceFlush_;
    // The box's last row: its width in pixels and its characters.
    qreal rowWidth_ = 0;
    qsizetype rowChars_ = 0;
    mutable std::unique_ptr<RowWidths> widths_;
    int linesInBlock_ = 0;  // line separators in the box's last paragraph
    qsizetype blockChars_ = 0;  // characters in the box's last paragraph
    // Where the folds stand in the box, in order (4 bytes a fold: a narrow log folds a line
    // without breaks every few dozen characters).
    std::deque<int> folds_;
    bool mayHaveSent_ = false;  // sent text was ever appended: formats are set per step
    int reportedLines_ = -1;
    LogFind* find_ = nullptr;
    QAction* copyHex_ = nullptr;  // the row count the box last heard of
    bool following_ = true;
    int ownScroll_ = 0;  // the log itself is changing the text or moving the view
    // Where the last step's text began when its rows are to be shifted into view rather than the
    // view painted whole (see showEnd()); -1: painted whole.
    int shiftFrom_ = -1;
    QPushButton* marker_ = nullptr;
    QLabel* dropNotice_ = nullptr;
    qsizetype capacity_ = kDefaultCapacity;
    qsizetype drop_ = kDefaultDrop;
};

}  // namespace wn
