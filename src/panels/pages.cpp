#include "panels/pages.h"
#include "form/names.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "console/console.h"
#include "panels/fixed_commands.h"
#include "platform/code_page.h"

namespace wn {

namespace panels {

QString fieldText(const form::Form& form, form::Name<QWidget> name)
{
    QWidget* field = form.widget(name);
    if (auto* e = qobject_cast<QLineEdit*>(field))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(field))
        return c->currentText();
    Q_ASSERT_X(false, "fieldText", name.text);
    return {};
}

bool isChecked(const form::Form& form, form::Name<QAbstractButton> name)
{
    auto* b = form.get(name);
    Q_ASSERT_X(b, "isChecked", name.text);
    return b && b->isChecked();
}

QString fieldCaption(const QWidget* field)
{
    // The label on the field's row, to its left and nearest to it, names it as the user sees it.
    const QLabel* best = nullptr;
    const QRect f = field->geometry();
    for (const QLabel* label : field->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QRect l = label->geometry();
        if (l.right() > f.left() + 2 || l.bottom() < f.top() || l.top() > f.bottom())
            continue;
        if (!best || l.right() > best->geometry().right())
            best = label;
    }
    QString caption;
    if (best)
        caption = best->text().trimmed();
    else if (auto* frame = qobject_cast<const QGroupBox*>(field->parentWidget()))
        caption = frame->title();
    while (caption.endsWith(QStringLiteral("：")) || caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.isEmpty() ? field->objectName() : QStringLiteral("%1（%2）").arg(caption, field->objectName());
}

QList<Console::SendPart> frameFields(const QWidget* button)
{
    QList<Console::SendPart> parts;
    for (QWidget* child : button->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* e = qobject_cast<QLineEdit*>(child)) {
            // A password's characters are not shown, even the ones that cannot be sent.
            parts.append({fieldCaption(e), e->text(), e->echoMode() != QLineEdit::Normal});
        } else if (auto* c = qobject_cast<QComboBox*>(child)) {
            parts.append({fieldCaption(c), c->currentText()});
        }
    }
    return parts;
}

void wireButtons(form::Form& form, Console& console, const std::vector<PanelButton>& buttons)
{
    for (const PanelButton& b : buttons) {
        auto* button = form.get(b.name);
        Q_ASSERT_X(button, "wireButtons", b.name.text);
        // The button is the connection's context: the form and the console outlive it.
        QObject::connect(button, &QAbstractButton::clicked, button, [&form, &console, b, button] {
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
            if (!line)
                return;
            // Name the field that holds what cannot be sent; the console refuses it anyway.
            if (!unencodableChars(*line).isEmpty() && console.refuseUnencodable(frameFields(button)))
                return;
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
    form.get<QRadioButton>(ui::Option5)->setChecked(true);
    form.get<QRadioButton>(ui::Option7)->setChecked(true);

    for (const auto& buttons : {basicPageButtons(), wifiPageButtons(), networkPageButtons(), fixedCommandButtons()})
        wireButtons(form, console, buttons);
}

}  // namespace wn
