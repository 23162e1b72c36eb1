#include "platform/desktop.h"

#include <QProcess>
#include <QStandardPaths>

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

bool QtUrlOpener::openUrl(const QUrl& url, std::function<void()> failedLater)
{
    if (!url.isValid())
        return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's opener, run here rather than by QDesktopServices, which only says whether it
    // started: its exit status tells whether a browser took the page. The address is one
    // argument; no shell sees it.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // Never deleted while it runs: a process object kills its process when destroyed, and the
    // opener may stay as long as the browser it started.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({QString::fromUtf8(url.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failedLater](int code, QProcess::ExitStatus status) {
                         if ((code != 0 || status != QProcess::NormalExit) && failedLater)
                             failedLater();
                         process->deleteLater();
                     });
    process->start();
    if (!process->waitForStarted(5000)) {
        delete process;
        return false;
    }
    return true;
#else
    Q_UNUSED(failedLater);
    return QDesktopServices::openUrl(url);
#endif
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

// The frame the window manager put around the window (_NET_FRAME_EXTENTS), read from the server
// now: the toolkit learns of it only when it gets to its queue, which on a busy machine can be
// after the window has been framed and moved, and a position worked out from a fresh origin and
// stale margins is off by the title bar.
std::optional<QMargins> frameExtents(xcb_connection_t* c, xcb_window_t win)
{
    static xcb_atom_t atom = [c] {
        static const char name[] = "_NET_FRAME_EXTENTS";
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(sizeof name - 1), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, win, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 16)
        return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));  // left, right, top, bottom
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// The X server's connection when the window is shown on one and created; null otherwise.
xcb_connection_t* xConnectionOf(const QWidget& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window.windowHandle() || !window.testAttribute(Qt::WA_WState_Created))
        return nullptr;
    return x11->connection();
}

// The server's pixels per unit of the window.
qreal serverPixelsPerUnit(const QWindow& handle)
{
    return handle.devicePixelRatio() > 0 ? handle.devicePixelRatio() : 1.0;
}

}  // namespace
#endif

QMargins realFrameMargins(const QWidget& window)
{
    QWindow* handle = window.windowHandle();
    const QMargins known = handle ? handle->frameMargins() : QMargins();
#ifdef WN_ASK_X_SERVER
    xcb_connection_t* c = xConnectionOf(window);
    if (!c)
        return known;
    // Without the property (no window manager, or one that does not say) the toolkit's own
    // reading, which walks the window tree, is the best there is.
    const std::optional<QMargins> m = frameExtents(c, xcb_window_t(window.winId()));
    if (!m)
        return known;
    const qreal ratio = serverPixelsPerUnit(*handle);
    return QMargins(qRound(m->left() / ratio), qRound(m->top() / ratio), qRound(m->right() / ratio),
                    qRound(m->bottom() / ratio));
#else
    return known;
#endif
}

QRect realFrameGeometry(const QWidget& window)
{
    QRect frame = window.frameGeometry();
#ifdef WN_ASK_X_SERVER
    xcb_connection_t* c = xConnectionOf(window);
    if (!c)
        return frame;
    const std::optional<QPoint> origin = clientOriginOnRoot(c, xcb_window_t(window.winId()));
    if (!origin)
        return frame;
    const qreal ratio = serverPixelsPerUnit(*window.windowHandle());
    const QPoint client(qRound(origin->x() / ratio), qRound(origin->y() / ratio));
    const QMargins m = realFrameMargins(window);
    // Sized from the server's margins too: the toolkit's frame size lags behind them just as
    // its position does.
    frame = QRect(client - QPoint(m.left(), m.top()), window.size().grownBy(m));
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
