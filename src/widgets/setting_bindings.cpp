/*
 * Restores and saves remembered settings from one table of bindings. Each row's kind picks the
 * text, flag or list accessor, and the accessor then dispatches on the pointer type the row's
 * variant holds. A control whose type does not suit its kind asserts in debug builds and otherwise
 * reads as empty or false.
 */
#include "widgets/setting_bindings.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "session/send_history.h"
#include "session/settings.h"

namespace wn {

namespace {

// Merges lambdas into one visitor so std::visit picks the overload for the held pointer type, with
// the generic auto* lambda catching every other alternative.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};

QString textOf(const SettingBinding::Control& c)
{
    return std::visit(Overloaded{[](QLineEdit* e) { return e->text(); }, [](QComboBox* b) { return b->currentText(); },
                                 [](QPlainTextEdit* t) { return t->toPlainText(); },
                                 [](auto*) {
                                     Q_ASSERT_X(false, "textOf", "not a text control");
                                     return QString();
                                 }},
                      c);
}

void setTextOf(const SettingBinding::Control& c, const QString& v)
{
    std::visit(Overloaded{[&](QLineEdit* e) { e->setText(v); }, [&](QComboBox* b) { setComboText(b, v); },
                          [&](QPlainTextEdit* t) { t->setPlainText(v); },
                          [](auto*) { Q_ASSERT_X(false, "setTextOf", "not a text control"); }},
               c);
}

bool flagOf(const SettingBinding::Control& c)
{
    return std::visit(Overloaded{[](QAbstractButton* b) { return b->isChecked(); },
                                 [](QAction* a) { return a->isChecked(); },
                                 [](auto*) {
                                     Q_ASSERT_X(false, "flagOf", "not a checkable control");
                                     return false;
                                 }},
                      c);
}

void setFlagOf(const SettingBinding::Control& c, bool v)
{
    std::visit(Overloaded{[&](QAbstractButton* b) { b->setChecked(v); }, [&](QAction* a) { a->setChecked(v); },
                          [](auto*) { Q_ASSERT_X(false, "setFlagOf", "not a checkable control"); }},
               c);
}

SendHistory* historyOf(const SettingBinding::Control& c)
{
    auto* const* h = std::get_if<SendHistory*>(&c);
    Q_ASSERT_X(h, "historyOf", "not a history");
    return h ? *h : nullptr;
}

}  // namespace

void setComboText(QComboBox* combo, const QString& text)
{
    // The match is exact and case-sensitive, so "com1" does not select an item "COM1" and becomes
    // the edit text instead.
    const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        combo->setCurrentIndex(i);
    else
        combo->setEditText(text);
}

// An empty optional leaves its control as it is, and rows are applied in table order.
void restoreSettings(const RememberedSettings& r, const SettingBindings& bindings)
{
    for (const SettingBinding& b : bindings) {
        switch (b.kind) {
        case SettingBinding::Kind::Text:
            if (auto v = r.text(b.key))
                setTextOf(b.control, *v);
            break;
        case SettingBinding::Kind::Flag:
            if (auto v = r.flag(b.key))
                setFlagOf(b.control, *v);
            break;
        case SettingBinding::Kind::Option:
            // A stored false is never applied, so it cannot uncheck the button that is chosen now;
            // only the remembered choice is set.
            if (auto v = r.flag(b.key); v && *v)
                setFlagOf(b.control, true);
            break;
        case SettingBinding::Kind::List:
            // The history's size limit is passed into the read.
            if (auto v = r.list(b.key, SendHistory::kMaxEntries))
                historyOf(b.control)->setEntries(*v);
            break;
        }
    }
}

void saveSettings(RememberedSettings& r, const SettingBindings& bindings)
{
    for (const SettingBinding& b : bindings) {
        switch (b.kind) {
        case SettingBinding::Kind::Text:
            r.setText(b.key, textOf(b.control));
            break;
        case SettingBinding::Kind::Flag:
        // Options save their checked state like flags, so each button in a group stores its own
        // value and restore applies only the true one.
        case SettingBinding::Kind::Option:
            r.setFlag(b.key, flagOf(b.control));
            break;
        case SettingBinding::Kind::List:
            r.setList(b.key, historyOf(b.control)->entries());
            break;
        }
    }
}

}  // namespace wn
