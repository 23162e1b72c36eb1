/*
 * Finds text in a log's document and copies a selection as hex bytes. findInLog searches once from
 * the given cursor and, if that finds nothing, once more from the opposite end of the document.
 * With a fold test it uses a regex that lets the match cross folded row breaks but rejects hits
 * that cross a real line end. LogFind adds find, next and previous shortcuts to the log and builds
 * its tool window only on the first open(). findNext() falls back to open() until there is text to
 * look for.
 */
#include "logview/log_find.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

#include "platform/code_page.h"

namespace wn {

namespace {

// The needle with room for one row break between any two of its characters (never inside a
// surrogate pair).
QRegularExpression acrossRows(const QString& needle)
{
    // Each character is escaped so that it matches literally, and an optional U+2028 goes between
    // characters, e.g. "AT" becomes "A\x{2028}?T". No separator goes after a high surrogate, so a
    // surrogate pair is never split.
    QString pattern;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (i > 0 && !needle.at(i - 1).isHighSurrogate())
            pattern += QStringLiteral("\\x{2028}?");
        pattern += QRegularExpression::escape(QString(needle.at(i)));
    }
    return QRegularExpression(pattern);
}

QTextCursor findOnce(const QTextDocument* doc, const QTextCursor& from, const QString& needle,
                     QTextDocument::FindFlags flags, const FoldTest& isFold)
{
    // Without a fold test, a plain search: a row break in the text never matches the needle.
    if (!isFold)
        return doc->find(needle, from, flags);
    // Row breaks inside a paragraph are folds or the ends of received lines: a match may run
    // across folds only.
    const QRegularExpression pattern = acrossRows(needle);
    QTextCursor at = from;
    for (;;) {
        const QTextCursor hit = doc->find(pattern, at, flags);
        if (hit.isNull())
            return hit;
        // Every U+2028 in the hit must be a fold at its document position; a single real line end
        // rejects the match.
        const QString text = hit.selectedText();
        bool wholeLine = true;
        for (qsizetype i = 0; i < text.size() && wholeLine; ++i)
            wholeLine = text.at(i) != QChar(QChar::LineSeparator) || isFold(hit.selectionStart() + int(i));
        if (wholeLine)
            return hit;
        // On from the next character after this match's start (going back: from its start).
        at = QTextCursor(const_cast<QTextDocument*>(doc));
        at.setPosition(flags & QTextDocument::FindBackward ? hit.selectionStart() : hit.selectionStart() + 1);
    }
}

}  // namespace

QTextCursor findInLog(const QTextDocument* doc, const QTextCursor& from, const QString& needle, bool backward,
                      bool caseSensitive, bool* wrapped, const FoldTest& isFold)
{
    // Reset first, so it reads false on every path, the empty needle included.
    if (wrapped)
        *wrapped = false;
    // An empty needle is never searched for: the result is a null cursor.
    if (needle.isEmpty())
        return {};
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    if (caseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    QTextCursor hit = findOnce(doc, from, needle, flags, isFold);
    // The second search runs only when the first found nothing, and wrapped is set only when it
    // hits.
    if (hit.isNull()) {
        // Round the end: from the other end of the log.
        QTextCursor start(const_cast<QTextDocument*>(doc));
        start.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        hit = findOnce(doc, start, needle, flags, isFold);
        if (!hit.isNull() && wrapped)
            *wrapped = true;
    }
    return hit;
}

QString selectionAsHex(const QString& selected)
{
    QString text = selected;
    // CR LF collapses before a lone CR is replaced, or "\r\n" would become two breaks. Every break
    // then becomes CR LF, e.g. "AT" plus a paragraph end gives "41 54 0D 0A".
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'))
        .replace(QChar(QChar::LineSeparator), QLatin1Char('\n'))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QString::fromLatin1(encodeText(text).toHex(' ').toUpper());
}

LogFind::LogFind(QPlainTextEdit* edit, QObject* parent) : QObject(parent), edit_(edit)
{
    findAction_ = new QAction(QStringLiteral("查找…"), this);
    findAction_->setShortcut(QKeySequence::Find);
    // WidgetShortcut: Ctrl+F acts only while this log has focus, so each log on the form keeps its
    // own.
    findAction_->setShortcutContext(Qt::WidgetShortcut);
    edit->addAction(findAction_);
    connect(findAction_, &QAction::triggered, this, &LogFind::open);
    // F3 and Shift+F3 go on from the log itself once something was looked for.
    nextAction_ = new QAction(this);
    nextAction_->setShortcut(QKeySequence::FindNext);
    nextAction_->setShortcutContext(Qt::WidgetShortcut);
    edit->addAction(nextAction_);
    connect(nextAction_, &QAction::triggered, this, [this] { findNext(false); });
    previousAction_ = new QAction(this);
    previousAction_->setShortcut(QKeySequence::FindPrevious);
    previousAction_->setShortcutContext(Qt::WidgetShortcut);
    edit->addAction(previousAction_);
    connect(previousAction_, &QAction::triggered, this, [this] { findNext(true); });
}

void LogFind::build()
{
    // A tool window over the log's top-level window; its object name is derived from the log's
    // name.
    window_ = new QDialog(edit_->window(), Qt::Tool);
    window_->setObjectName(edit_->objectName() + QStringLiteral("Find"));
    window_->setWindowTitle(QStringLiteral("查找"));
    text_ = new QLineEdit(window_);
    text_->setObjectName(QStringLiteral("FindText"));
    text_->setPlaceholderText(QStringLiteral("要查找的内容"));
    caseSensitive_ = new QCheckBox(QStringLiteral("区分大小写"), window_);
    caseSensitive_->setObjectName(QStringLiteral("FindCase"));
    auto* next = new QPushButton(QStringLiteral("下一个"), window_);
    next->setObjectName(QStringLiteral("FindNext"));
    // The default button, so Enter in the text field finds the next match.
    next->setDefault(true);
    auto* previous = new QPushButton(QStringLiteral("上一个"), window_);
    previous->setObjectName(QStringLiteral("FindPrevious"));
    status_ = new QLabel(window_);
    status_->setObjectName(QStringLiteral("FindStatus"));
    auto* row = new QHBoxLayout;
    row->addWidget(text_, 1);
    row->addWidget(previous);
    row->addWidget(next);
    auto* lower = new QHBoxLayout;
    lower->addWidget(caseSensitive_);
    lower->addStretch(1);
    lower->addWidget(status_);
    auto* layout = new QVBoxLayout(window_);
    layout->addLayout(row);
    layout->addLayout(lower);
    connect(next, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    // An edited needle clears the old status, such as "not found".
    connect(text_, &QLineEdit::textChanged, status_, &QLabel::clear);
}

void LogFind::open()
{
    // edit_ is a QPointer and turns null once the log is destroyed.
    if (!edit_)
        return;
    if (!window_)
        build();
    const QString selected = edit_->textCursor().selectedText();
    // Only a selection within one row is taken; otherwise the previous needle stays.
    if (!selected.isEmpty() && !selected.contains(QChar(QChar::LineSeparator))
        && !selected.contains(QChar(QChar::ParagraphSeparator)))
        text_->setText(selected);
    text_->selectAll();
    window_->show();
    window_->raise();
    window_->activateWindow();
    text_->setFocus();
}

bool LogFind::findNext(bool backward)
{
    // With no window or no needle there is nothing to search: the window is opened instead.
    if (!edit_ || !window_ || text_->text().isEmpty()) {
        open();
        return false;
    }
    bool wrapped = false;
    // The search starts from the log's current cursor, which holds the last hit, so repeated calls
    // step through the matches.
    const QTextCursor hit = findInLog(edit_->document(), edit_->textCursor(), text_->text(), backward,
                                      caseSensitive_->isChecked(), &wrapped, isFold_);
    if (hit.isNull()) {
        status_->setText(QStringLiteral("未找到"));
        return false;
    }
    // The status tells that the search wrapped and from which end; otherwise it is cleared.
    status_->setText(wrapped ? (backward ? QStringLiteral("已从末尾继续") : QStringLiteral("已从开头继续"))
                             : QString());
    edit_->setTextCursor(hit);
    edit_->ensureCursorVisible();
    emit hitShown();
    return true;
}

QAction* makeCopyHexAction(QPlainTextEdit* edit, QObject* parent, std::function<QString()> selectedText)
{
    auto* a = new QAction(QStringLiteral("复制为十六进制"), parent);
    // Off until copyAvailable reports a selection.
    a->setEnabled(false);
    QObject::connect(edit, &QPlainTextEdit::copyAvailable, a, &QAction::setEnabled);
    QObject::connect(a, &QAction::triggered, edit, [edit, selectedText] {
        // A supplied getter decides the text when given; otherwise the box's raw selection is
        // used.
        const QString selected = selectedText ? selectedText() : edit->textCursor().selectedText();
        if (!selected.isEmpty())
            QApplication::clipboard()->setText(selectionAsHex(selected));
    });
    return a;
}

}  // namespace wn
