#include "panels/pages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "console/console.h"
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

void wireButtons(form::Form& form, Console& console, const std::vector<PanelButton>& buttons)
{
    for (const PanelButton& b : buttons) {
        auto* button = form.get<QAbstractButton>(b.name);
        Q_ASSERT_X(button, "wireButtons", qPrintable(b.name));
        // The button is the connection's context: the form and the console outlive it.
        QObject::connect(button, &QAbstractButton::clicked, button, [&form, &console, b] {
            const form::Form& f = form;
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

}  // namespace panels

void installCommandPages(form::Form& form, Console& console)
{
    using namespace panels;
    const std::vector<std::vector<form::Control>> pages = {basicPageRows(), wifiPageRows(), networkPageRows(),
                                                           fixedCommandRows()};
    for (const auto& rows : pages)
        form.build(rows);
    // The option buttons of a frame form one group; these start selected.
    form.get<QRadioButton>(QStringLiteral("Option5"))->setChecked(true);
    form.get<QRadioButton>(QStringLiteral("Option7"))->setChecked(true);

    for (const auto& buttons : {basicPageButtons(), wifiPageButtons(), networkPageButtons(), fixedCommandButtons()})
        wireButtons(form, console, buttons);
}

}  // namespace wn
