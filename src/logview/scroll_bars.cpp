/*
 * Pins both scroll bars of an area on and cuts the private range-change relayout, returning
 * whether every connection was cut.
 */
#include "logview/scroll_bars.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QtDebug>

namespace wn {

bool keepScrollBarsFixed(QAbstractScrollArea& area)
{
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bool cut = true;
    for (QScrollBar* bar : {area.horizontalScrollBar(), area.verticalScrollBar()})
        cut = QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), &area, SLOT(_q_showOrHideScrollBars())) && cut;
    if (!cut)
        qWarning("wn: the scroll area's relayout on range changes could not be cut (Qt %s)", qVersion());
    return cut;
}

}  // namespace wn
