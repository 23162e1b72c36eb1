#include "panels/pages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "app/main_window.h"
#include "panels/fixed_commands.h"

namespace wn {

namespace panels {

QString fieldText(const form::Form& form, const QString& name)
{
    if (auto* e = form.get<QLineEdit>(name))
        return e->text();
    if (auto* c = form.get<QComboBox>(name))
        return c->currentText();
    Q_ASSERT_X(false, "fieldText", qPrintable(name));
    return {};
}

bool isChecked(const form::Form& form, const QString& name)
{
    auto* b = form.get<QAbstractButton>(name);
    Q_ASSERT_X(b, "isChecked", qPrintable(name));
    return b && b->isChecked();
}

void wireButtons(MainWindow& window, const std::vector<PanelButton>& buttons)
{
    for (const PanelButton& b : buttons) {
        auto* button = window.form().get<QAbstractButton>(b.name);
        Q_ASSERT_X(button, "wireButtons", qPrintable(b.name));
        QObject::connect(button, &QAbstractButton::clicked, &window, [&window, b] {
            form::Form& f = window.form();
            Console& console = window.console();
            std::optional<QString> line;
            if (b.readFirst)
                line = b.line(f);
            if (!console.portOpen()) {
                console.showPortClosed();
                return;
            }
            if (!b.readFirst)
                line = b.line(f);
            if (line)
                console.SendCommandLine(*line);
        });
    }
}

void keepSingleLine(const form::Form& form, const std::vector<form::Control>& rows)
{
    for (const form::Control& row : rows) {
        QLineEdit* edit = nullptr;
        if (row.kind == form::Kind::LineEdit || row.kind == form::Kind::Password)
            edit = form.get<QLineEdit>(row.name);
        else if (row.kind == form::Kind::Combo)
            edit = form.get<QComboBox>(row.name)->lineEdit();
        if (!edit)
            continue;
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
            if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
                return;
            QString kept = text;
            const int cursor = edit->cursorPosition();
            const QString head = text.left(cursor);
            const int before = int(head.count(QLatin1Char('\r')) + head.count(QLatin1Char('\n')));
            kept.remove(QLatin1Char('\r'));
            kept.remove(QLatin1Char('\n'));
            edit->setText(kept);
            edit->setCursorPosition(cursor - before);
        });
    }
}

}  // namespace panels

void installCommandPages(MainWindow& window)
{
    using namespace panels;
    form::Form& form = window.form();
    const std::vector<std::vector<form::Control>> pages = {basicPageRows(), wifiPageRows(), networkPageRows(),
                                                           fixedCommandRows()};
    for (const auto& rows : pages) {
        form.build(rows);
        keepSingleLine(form, rows);
    }
    // The option buttons of a frame form one group; these start selected.
    form.get<QRadioButton>(QStringLiteral("Option5"))->setChecked(true);
    form.get<QRadioButton>(QStringLiteral("Option7"))->setChecked(true);

    for (const auto& buttons : {basicPageButtons(), wifiPageButtons(), networkPageButtons(), fixedCommandButtons()})
        wireButtons(window, buttons);
}

}  // namespace wn
