/*
 * Finds the caption by trying a button, a label and a group box in turn, taking every ampersand
 * out of button text.
 */
#include "widgets/caption.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

namespace wn {

QString captionOf(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text().remove(QLatin1Char('&'));
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return {};
}

}  // namespace wn
