/*
 * Tells watchers, through its changed signal, whenever a top-level widget's visibility, placement,
 * size, state or exposure may have changed, or a screen was added, removed, resized or changed its
 * dots per inch. It filters the events of the widget and of its platform window, which appears
 * only at the first show. shown() and onScreen() answer from the state at the time they are asked.
 */
#include "platform/window_watch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace wn {

// A child of the window, so it is deleted with it, and of() can find it again as a direct child.
WindowWatch::WindowWatch(QWidget& window) : QObject(&window), window_(window)
{
    window_.installEventFilter(this);
    watchHandle();
    auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &WindowWatch::changed);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &WindowWatch::changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        emit changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &WindowWatch::changed);
}

WindowWatch& WindowWatch::of(QWidget& window)
{
    if (auto* watch = window.findChild<WindowWatch*>(QString(), Qt::FindDirectChildrenOnly))
        return *watch;
    return *new WindowWatch(window);
}

void WindowWatch::watchHandle()
{
    // The platform window exists from the first show on; exposure is told to it, not to the
    // widget.
    QWindow* handle = window_.windowHandle();
    // There is no handle before the first show, and installing the same handle again would give it
    // a second filter.
    if (!handle || handle == handle_)
        return;
    handle_ = handle;
    handle->installEventFilter(this);
}

bool WindowWatch::shown() const
{
    if (!window_.isVisible() || (window_.windowState() & Qt::WindowMinimized))
        return false;
    return !handle_ || handle_->isExposed();
}

bool WindowWatch::onScreen(const QWidget& widget) const
{
    if (!shown() || !widget.isVisible())
        return false;
    // Example: a 300 by 200 widget at global (2000, 100), on one 1920 by 1080 screen at the
    // origin, meets no screen, so the result is false.
    const QRect area(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(area))
            return true;
    return false;
}

bool WindowWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        if (watched == &window_)
            watchHandle();
        // After the event: the state it brings is in place when the watchers look.
        QMetaObject::invokeMethod(this, &WindowWatch::changed, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace wn
