/*
 * Wraps a multi-line text box as a log whose appends turn every line ending into a newline; each
 * call does nothing or returns empty once the box is gone.
 */
#include "app/log_view.h"

#include <QScrollBar>
#include <QTextCursor>

namespace wn {

LogView::LogView(QPlainTextEdit* edit, QObject* parent) : QObject(parent), edit_(edit)
{
    edit_->setUndoRedoEnabled(false);
}

void LogView::append(const QString& text)
{
    if (!edit_ || text.isEmpty())
        return;
    QString t = text;
    // CRLF goes first: "a\r\nb" becomes "a\nb", not "a\n\nb".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A separate cursor inserts at the end whatever the user has selected.
    QTextCursor c(edit_->document());
    c.movePosition(QTextCursor::End);
    c.insertText(t);
    edit_->moveCursor(QTextCursor::End);
    edit_->ensureCursorVisible();
}

void LogView::clear()
{
    if (edit_)
        edit_->clear();
}

QString LogView::text() const { return edit_ ? edit_->toPlainText() : QString(); }

}  // namespace wn
