/*
 * Attaches a helper object, parented to the widget, that sets the widget's opaque mark now and
 * again after every polish, style change or palette change. The helper filters the widget's events
 * without consuming any, and it lives and dies with the widget.
 */
#include "widgets/opaque.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace wn {

namespace {

class OpaqueKeeper : public QObject {
public:
    OpaqueKeeper(QWidget* widget, Covers how) : QObject(widget), widget_(widget), how_(how)
    {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        // After the style has had its say, not before.
        if (watched == widget_ && (t == QEvent::Polish || t == QEvent::StyleChange || t == QEvent::PaletteChange))
            QTimer::singleShot(0, this, [this] { apply(); });
        return false;
    }

private:
    void apply()
    {
        // widget_ is a QPointer, so an apply queued after the widget is gone does nothing.
        if (!widget_)
            return;
        if (how_ == Covers::Paint) {
            widget_->setAttribute(Qt::WA_OpaquePaintEvent);
        } else if (!widget_->autoFillBackground() && widget_->palette().brush(widget_->backgroundRole()).isOpaque()) {
            // Only an opaque background brush sets the fill, since a translucent fill would not
            // cover what lies behind.
            widget_->setAutoFillBackground(true);
        }
    }

    QPointer<QWidget> widget_;
    Covers how_;
};

}  // namespace

void keepOpaque(QWidget* widget, Covers how)
{
    if (widget)
        new OpaqueKeeper(widget, how);
}

}  // namespace wn
