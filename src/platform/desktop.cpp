#include "platform/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#if defined(WN_HAVE_XCB) && QT_CONFIG(xcb)
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#define WN_ASK_X_SERVER 1
#endif

namespace wn {

bool QtUrlOpener::openUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

std::optional<QImage> QtPictureLoader::load(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull())
        return std::nullopt;
    return img;
}

bool applySkin(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A skin is a small text file; anything huge is not one.
    if (f.size() > 4 * 1024 * 1024)
        return false;
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    qApp->setStyleSheet(QString::fromUtf8(data));
    return true;
}

bool windowSystemPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

#ifdef WN_ASK_X_SERVER
namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

// The client area's top-left corner on the root window, in the X server's pixels.
std::optional<QPoint> clientOriginOnRoot(xcb_connection_t* c, xcb_window_t win)
{
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr));
    if (!geo)
        return std::nullopt;
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, win, geo->root, 0, 0), nullptr));
    if (!t)
        return std::nullopt;
    return QPoint(t->dst_x, t->dst_y);
}

}  // namespace
#endif

QRect realFrameGeometry(const QWidget& window)
{
    QRect frame = window.frameGeometry();
#ifdef WN_ASK_X_SERVER
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    QWindow* handle = window.windowHandle();
    if (!x11 || !x11->connection() || !handle || !window.testAttribute(Qt::WA_WState_Created))
        return frame;
    const std::optional<QPoint> origin = clientOriginOnRoot(x11->connection(), xcb_window_t(window.winId()));
    if (!origin)
        return frame;
    const qreal ratio = handle->devicePixelRatio() > 0 ? handle->devicePixelRatio() : 1.0;
    const QPoint client(qRound(origin->x() / ratio), qRound(origin->y() / ratio));
    const QMargins m = handle->frameMargins();
    frame.moveTopLeft(client - QPoint(m.left(), m.top()));
#endif
    return frame;
}

QList<QRect> screenRects()
{
    QList<QRect> out;
    for (const QScreen* s : QGuiApplication::screens())
        out << s->geometry();
    return out;
}

QList<QRect> availableScreenRects()
{
    QList<QRect> out;
    for (const QScreen* s : QGuiApplication::screens())
        out << s->availableGeometry();
    return out;
}

}  // namespace wn
