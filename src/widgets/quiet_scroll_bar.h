#pragma once
#include <QScrollBar>

class QAbstractScrollArea;

namespace wn {

// A scroll bar that paints again only when what it shows changed: where its handle lies and how
// long it is, and whether it stands at either end. A log growing by a few lines at each step
// changes the bar's range every time, yet once the text is long the handle stays where it is, a
// few pixels at the bottom of the track; the bar would still be painted whole at each step,
// which cost a third of what painting the text that came did. Everything else (hovering,
// pressing, resizing, the style) repaints as any scroll bar does.
class QuietScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit QuietScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect handle;
        bool atStart = false, atEnd = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    Look shown_;
    bool painted_ = false;
    bool checkDue_ = false;
};

// Gives the area's vertical bar that behaviour. Before anything connects to the bar: the old bar
// goes.
void quietVerticalScrollBar(QAbstractScrollArea& area);

}  // namespace wn
