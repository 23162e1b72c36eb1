/*
 * Wires the scan and links windows into the main window. The constructor fills in a default clock
 * and file dialogs, adds the two menu entries and puts tooltips on the receive log. Each window is
 * made on its first request and held through a QPointer, so a deleted window is made again. A
 * window is fed the console's received bytes only between its shownChanged(true) and
 * shownChanged(false). The tooltip filter maps the pointer to one log line and asks explainAnswer
 * for a note about it.
 */
#include "answers_view/answer_views.h"
#include "form/names.h"

#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolTip>
#include <memory>

#include "answers/answer_notes.h"
#include "answers_view/links_window.h"
#include "answers_view/scan_window.h"
#include "console/console.h"
#include "form/form.h"
#include "network/net_session.h"
#include "platform/file_dialogs.h"

namespace wn {

AnswerViews::AnswerViews(AnswerViewsContext context) : QObject(&context.window), context_(std::move(context))
{
    setObjectName(QStringLiteral("AnswerViews"));
    // Filled here so the windows made later can call the clock without checking it.
    if (!context_.clock)
        context_.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Dialogs made here live in ownFiles_ and are destroyed with this object; dialogs passed in
    // stay the caller's.
    if (!context_.files) {
        ownFiles_ = std::make_unique<QtFileDialogs>(&context_.window);
        context_.files = ownFiles_.get();
    }
    // Entries of the command pages' menu.
    auto* more = new QMenu(&context_.window);
    more->setObjectName(QStringLiteral("SSTab1/more"));
    QAction* scan = more->addAction(QStringLiteral("网络扫描…"));
    scan->setObjectName(QStringLiteral("OpenScanWindow"));
    connect(scan, &QAction::triggered, this, [this] { scanWindow(); });
    QAction* links = more->addAction(QStringLiteral("连接状态…"));
    links->setObjectName(QStringLiteral("OpenLinksWindow"));
    connect(links, &QAction::triggered, this, [this] { linksWindow(); });
    if (auto* log = context_.form.get<QPlainTextEdit>(ui::Text25))
        installAnswerTips(log);
}

AnswerViews::~AnswerViews() = default;

template <class W> void AnswerViews::feedWhileShown(W* w)
{
    // The feed's connection lives as long as the slot that holds it, whichever goes first.
    auto feed = std::make_shared<QMetaObject::Connection>();
    // Each change first drops the old connection, so showing twice never connects the feed twice.
    // The shared_ptr keeps one handle shared by every copy of the lambda.
    connect(w, &W::shownChanged, w, [this, w, feed](bool shown) {
        QObject::disconnect(*feed);
        if (shown)
            *feed = connect(&context_.console.receivePipeline(), &ReceivePipeline::bytesReceived, w, &W::take);
    });
}

ScanWindow* AnswerViews::scanWindow()
{
    if (!scan_) {
        // Parented to the main window, which owns it; scan_ turns null if the window is deleted.
        scan_ = new ScanWindow(context_.form, context_.console, *context_.files, context_.clock, &context_.window);
        feedWhileShown(scan_.data());
    }
    scan_->show();
    scan_->raise();
    return scan_;
}

LinksWindow* AnswerViews::linksWindow()
{
    if (!links_) {
        links_ = new LinksWindow(context_.console, context_.clock, &context_.window);
        // A session that was set before this window existed is handed over here.
        links_->setNetSession(session_);
        feedWhileShown(links_.data());
    }
    links_->show();
    links_->raise();
    return links_;
}

void AnswerViews::setNetSession(NetSession* session)
{
    session_ = session;
    if (links_)
        links_->setNetSession(session);
}

AnswerViews* installAnswerViews(AnswerViewsContext context)
{
    return new AnswerViews(std::move(context));
}

namespace {

// The receive log groups its lines into paragraphs joined by line separators: the line under
// the pointer is the part of the paragraph around the cursor's position.
QString lineAt(QPlainTextEdit* log, const QPoint& pos)
{
    const QTextCursor c = log->cursorForPosition(pos);
    const QString text = c.block().text();
    const int at = c.positionInBlock();
    static const QChar kSeparator(QChar::LineSeparator);
    // At 0 the search is skipped, because a from of -1 would make lastIndexOf search from the end.
    // Example: with "ab", a separator, then "cd", and at = 3, start = 2 and end = 5, so mid(3, 2)
    // gives "cd".
    const qsizetype start = at > 0 ? text.lastIndexOf(kSeparator, at - 1) : -1;
    qsizetype end = text.indexOf(kSeparator, at);
    if (end < 0)
        end = text.size();
    return text.mid(start + 1, end - start - 1);
}

class AnswerTips : public QObject {
public:
    explicit AnswerTips(QPlainTextEdit* log) : QObject(log), log_(log) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        // Only over text: past the end of a line the pointer is over nothing.
        const QTextCursor c = log_->cursorForPosition(help->pos());
        const QRect r = log_->cursorRect(c);
        // cursorForPosition snaps to the nearest position, so the pointer counts as over text only
        // within 2 pixels above or below that position's row.
        const bool overText = help->pos().y() >= r.top() - 2 && help->pos().y() <= r.bottom() + 2;
        const AnswerNote* note = overText ? explainAnswer(lineAt(log_, help->pos())) : nullptr;
        if (note)
            QToolTip::showText(help->globalPos(), answerTip(*note), static_cast<QWidget*>(watched));
        else
            QToolTip::hideText();
        // Every tooltip event is consumed, so only this filter decides what tooltip shows.
        return true;
    }

private:
    QPlainTextEdit* log_;
};

}  // namespace

void installAnswerTips(QPlainTextEdit* log)
{
    if (!log)
        return;
    // Tooltip events arrive at the viewport. The filter is parented to the log and goes when the
    // log goes.
    log->viewport()->installEventFilter(new AnswerTips(log));
}

}  // namespace wn
