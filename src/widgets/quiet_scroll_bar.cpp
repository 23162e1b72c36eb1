#include "widgets/quiet_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QStyle>
#include <QStyleOptionSlider>

namespace wn {

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{}

QuietScrollBar::Look QuietScrollBar::look() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    Look l;
    l.handle = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    l.atStart = value() <= minimum();
    l.atEnd = value() >= maximum();
    return l;
}

void QuietScrollBar::sliderChange(SliderChange change)
{
    // Orientation changes and a bar not painted yet take the usual way.
    if (!painted_ || change == SliderOrientationChange || !isVisible()) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Looked at once the changes of this turn are all made: a log sets the range and then the
    // value, and between the two the handle seems to move and comes back.
    if (checkDue_)
        return;
    checkDue_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            checkDue_ = false;
            if (look() != shown_)
                update();
        },
        Qt::QueuedConnection);
}

void QuietScrollBar::paintEvent(QPaintEvent* event)
{
    shown_ = look();
    painted_ = true;
    QScrollBar::paintEvent(event);
}

void quietVerticalScrollBar(QAbstractScrollArea& area)
{
    auto* bar = new QuietScrollBar(Qt::Vertical, &area);
    bar->setObjectName(area.verticalScrollBar()->objectName());
    area.setVerticalScrollBar(bar);
}

}  // namespace wn
