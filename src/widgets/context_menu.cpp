/*
 * Gives controls right-click menus built on demand: standardMenu supplies the control's own
 * entries, addOtherViewsEntries appends the actions of "<name>/more" menus found in the window,
 * and popUpMenuOn ties a right click to a builder that may combine both.
 */
#include "widgets/context_menu.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

namespace wn {

namespace {

// The widget that takes the clicks: a combo box's edit line.
QWidget* clickTarget(QWidget* control)
{
    // A combo box that is not editable has no edit line, so it gets no target and popUpMenuOn
    // connects nothing.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->lineEdit();
    return control;
}

}  // namespace

QMenu* standardMenu(QWidget* control)
{
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
        return edit->createStandardContextMenu();
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        return combo->lineEdit()->createStandardContextMenu();
    return nullptr;
}

void popUpMenuOn(QWidget* control, QObject* context, std::function<QMenu*()> make)
{
    QWidget* target = control ? clickTarget(control) : nullptr;
    if (!target)
        return;
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(target, &QWidget::customContextMenuRequested, context,
                     [target, make = std::move(make)](const QPoint& pos) {
                         QMenu* menu = make();
                         if (!menu)
                             return;
                         // popup() returns at once and nothing else owns the menu, so closing it
                         // deletes it.
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         QWidget* origin = target;
                         // A text box reports the click in its viewport's coordinates, so mapping
                         // from the box itself would put the menu off by its frame.
                         if (auto* edit = qobject_cast<QPlainTextEdit*>(target))
                             origin = edit->viewport();
                         menu->popup(origin->mapToGlobal(pos));
                     });
}

void addOtherViewsEntries(QMenu* menu, QWidget* control)
{
    if (!menu || !control)
        return;
    // Each view that adds entries has a menu of its own under that name.
    for (QMenu* more : control->window()->findChildren<QMenu*>(control->objectName() + QStringLiteral("/more")))
        menu->addActions(more->actions());
}

}  // namespace wn
