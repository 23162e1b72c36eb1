#include "logview/log_find.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "platform/code_page.h"

namespace wn {

QTextCursor findInLog(const QTextDocument* doc, const QTextCursor& from, const QString& needle, bool backward,
                      bool caseSensitive, bool* wrapped)
{
    if (wrapped)
        *wrapped = false;
    if (needle.isEmpty())
        return {};
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    if (caseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    QTextCursor hit = doc->find(needle, from, flags);
    if (hit.isNull()) {
        // Round the end: from the other end of the log.
        QTextCursor start(const_cast<QTextDocument*>(doc));
        start.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        hit = doc->find(needle, start, flags);
        if (!hit.isNull() && wrapped)
            *wrapped = true;
    }
    return hit;
}

QString selectionAsHex(const QString& selected)
{
    QString text = selected;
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
    connect(text_, &QLineEdit::textChanged, status_, &QLabel::clear);
}

void LogFind::open()
{
    if (!edit_)
        return;
    if (!window_)
        build();
    const QString selected = edit_->textCursor().selectedText();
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
    if (!edit_ || !window_ || text_->text().isEmpty()) {
        open();
        return false;
    }
    bool wrapped = false;
    const QTextCursor hit = findInLog(edit_->document(), edit_->textCursor(), text_->text(), backward,
                                      caseSensitive_->isChecked(), &wrapped);
    if (hit.isNull()) {
        status_->setText(QStringLiteral("未找到"));
        return false;
    }
    status_->setText(wrapped ? (backward ? QStringLiteral("已从末尾继续") : QStringLiteral("已从开头继续"))
                             : QString());
    edit_->setTextCursor(hit);
    edit_->ensureCursorVisible();
    emit hitShown();
    return true;
}

QAction* makeCopyHexAction(QPlainTextEdit* edit, QObject* parent)
{
    auto* a = new QAction(QStringLiteral("复制为十六进制"), parent);
    a->setEnabled(false);
    QObject::connect(edit, &QPlainTextEdit::copyAvailable, a, &QAction::setEnabled);
    QObject::connect(a, &QAction::triggered, edit, [edit] {
        const QString selected = edit->textCursor().selectedText();
        if (!selected.isEmpty())
            QApplication::clipboard()->setText(selectionAsHex(selected));
    });
    return a;
}

}  // namespace wn
