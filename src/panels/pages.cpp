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

QList<Console::SendPart> lineParts(const QString& line, const QList<Console::SendPart>& fields)
{
    QList<Console::SendPart> parts;
    // Where each field's text next stands in the line (-1: nowhere from here on), looked up
    // again only once the cut has passed it, so a long line costs one search a field and piece.
    QList<qsizetype> found(fields.size(), -2);
    qsizetype at = 0;
    while (at < line.size()) {
        // The field whose text comes next in the line (the longest of those starting there).
        qsizetype next = -1, nextAt = line.size();
        for (qsizetype f = 0; f < fields.size(); ++f) {
            if (fields[f].text.isEmpty())
                continue;
            if (found[f] == -2 || (found[f] >= 0 && found[f] < at))
                found[f] = line.indexOf(fields[f].text, at);
            const qsizetype i = found[f];
            if (i >= 0 && (i < nextAt || (i == nextAt && fields[f].text.size() > fields[next].text.size()))) {
                next = f;
                nextAt = i;
            }
        }
        if (nextAt > at)
            parts.append({Console::sendContent(), line.mid(at, nextAt - at)});
        if (next < 0)
            break;
        parts.append(fields[next]);
        at = nextAt + fields[next].text.size();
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
            // The line in the pieces the fields gave it, so a refusal names the field that holds
            // what cannot be sent; the console checks and encodes it once.
            console.send(lineParts(*line, frameFields(button)), QStringLiteral("\r\n"));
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
