/*
 * Ties the send box and its neighbouring form fields to remembered settings, and keeps a
 * SendHistory of sent texts. The send buttons add entries, Ctrl+Up and Ctrl+Down replace the box's
 * text through the event filter, and the context menu lists the entries newest first. A user edit
 * resets the history's stepping position; the filter's own replacements do not.
 */
#include "views/send_history_view.h"
#include "form/names.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/console.h"
#include "form/form.h"
#include "session/setting_keys.h"
#include "session/settings.h"
#include "widgets/context_menu.h"

namespace wn {

SendHistoryView::SendHistoryView(const SessionContext& context, QObject* parent) : QObject(parent), context_(context)
{
    setObjectName(QStringLiteral("SendHistoryView"));
    const form::Form& f = context_.view.form;
    box_ = f.get<QPlainTextEdit>(ui::Text23);
    // restore and save walk this list; the history itself is stored as a list setting.
    bindings_ = {
        {keys::kSendText, box_, SettingBinding::Kind::Text},
        {keys::kMultiLink, f.get<QCheckBox>(ui::Check2), SettingBinding::Kind::Flag},
        {keys::kLinkId, f.get<QComboBox>(ui::Combo10), SettingBinding::Kind::Text},
        {keys::kPause, f.get<QLineEdit>(ui::Text22), SettingBinding::Kind::Text},
        {keys::kSendHistory, &history_, SettingBinding::Kind::List},
    };

    box_->installEventFilter(this);
    // settingHistoryText_ marks the filter's own text change, so stepping can go on from where it
    // is.
    connect(box_, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingHistoryText_)
            history_.resetCursor();
    });
    // Both send buttons: what went out is kept (their own handlers ran first).
    for (auto name : {ui::Command85, ui::Command86}) {
        // Nothing is kept when the port is closed.
        connect(f.get(name), &QPushButton::clicked, this, [this] {
            if (context_.view.console.portOpen())
                history_.add(box_->toPlainText());
        });
    }
    popUpMenuOn(box_, this, [this] { return contextMenu(); });
}

QMenu* SendHistoryView::contextMenu()
{
    QMenu* menu = standardMenu(box_);
    if (!menu)
        return nullptr;
    menu->addSeparator();
    QMenu* sub = menu->addMenu(QStringLiteral("发送记录"));
    sub->setObjectName(QStringLiteral("HistoryMenu"));
    const QStringList entries = history_.entries();
    sub->setEnabled(!entries.isEmpty());
    // Newest first; long or multi-line texts shortened for the menu only.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        // Only the caption is shortened: 60 characters at most, 57 plus an ellipsis.
        QString caption = QString(*it).replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
        if (caption.size() > 60)
            caption = caption.left(57) + QStringLiteral("…");
        const QString text = *it;
        // A single '&' would become a shortcut mark in the menu, so it is doubled.
        QAction* a = sub->addAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The action is tied to the box, so it does nothing once the box is gone.
        connect(a, &QAction::triggered, box_, [this, text] {
            history_.resetCursor();
            box_->setPlainText(text);
            box_->moveCursor(QTextCursor::End);
        });
    }
    QAction* clear = menu->addAction(QStringLiteral("清除发送记录"));
    clear->setEnabled(!entries.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { history_.setEntries({}); });
    addOtherViewsEntries(menu, box_);
    return menu;
}

bool SendHistoryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked off, so the arrows on the number pad count too.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const auto text = key->key() == Qt::Key_Up ? history_.older(box_->toPlainText()) : history_.newer();
            if (text) {
                settingHistoryText_ = true;
                box_->setPlainText(*text);
                box_->moveCursor(QTextCursor::End);
                settingHistoryText_ = false;
            }
            // The key is eaten even at either end of the history, so the caret does not move
            // between lines.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SendHistoryView::restore(const RememberedSettings& r)
{
    restoreSettings(r, bindings_);
}

void SendHistoryView::save(RememberedSettings& r) const
{
    saveSettings(r, bindings_);
}

}  // namespace wn
