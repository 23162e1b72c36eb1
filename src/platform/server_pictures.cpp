#include "platform/server_pictures.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

#if defined(WN_HAVE_XCB) && QT_CONFIG(xcb)
#include <QProcess>
#include <cstdlib>
#include <xcb/xcb.h>
#define WN_SERVER_PICTURES 1
#endif

namespace wn {

#ifdef WN_SERVER_PICTURES

struct ServerPictures::Connection {
    xcb_connection_t* c;
};

// The turns are made by a small program of their own (see picture_turns/main.cpp), started
// beside this one at the first show: a wake of the whole console, every two seconds all day,
// costs several times what a wake of that program does. It speaks to the same server; the
// pictures and the window are named to it by their ids.
struct ServerPictures::Turner {
    std::function<void()> changed;
    bool running = false;
    bool broken = false;  // did not start or ended: the console turns its pictures itself
    bool stopAnswered = false;
    int next = 0;
    int shown = -1;

    // Takes what the program said (also from within a wait: the toolkit tells of new output
    // there too).
    void readLines()
    {
        while (process.canReadLine()) {
            const QList<QByteArray> words = process.readLine().simplified().split(' ');
            if (words.size() == 3 && (words[0] == "changed" || words[0] == "stopped")) {
                next = words[1].toInt();
                shown = words[2].toInt();
                const bool wasRunning = running;
                running = false;
                if (words[0] == "stopped")
                    stopAnswered = true;
                else if (wasRunning && changed)
                    changed();
            }
        }
    }
    void fail()
    {
        broken = true;
        const bool wasRunning = running;
        running = false;
        if (wasRunning && changed)
            changed();
    }

    QProcess process;  // last: gone first, while what its signals reach is still there
};

namespace {

xcb_connection_t* displayConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether the server stores pixels of `depth` as a QImage::Format_RGB32 holds them: 32 bits a
// pixel, in this machine's byte order, red, green and blue where a TrueColor visual of that
// depth has them.
bool takesRgb32(xcb_connection_t* c, std::uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        return false;
    bool format = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        format = format || (f.data->depth == depth && f.data->bits_per_pixel == 32);
    if (!format)
        return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth)
                continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000
                    && v.data->green_mask == 0x00ff00 && v.data->blue_mask == 0x0000ff)
                    return true;
        }
    return false;
}

}  // namespace

std::unique_ptr<ServerPictures> ServerPictures::make(QWidget& box)
{
    xcb_connection_t* c = displayConnection();
    if (!c || xcb_connection_has_error(c))
        return nullptr;
    // The box's own window (and its ancestors'): its siblings stay drawn into their window.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // The toolkit makes a top-level's window again when the widget's window flags change, but
    // not its native children's: the window's flags change through its window (staying on top).
    const xcb_window_t window = xcb_window_t(box.winId());
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!geometry || !takesRgb32(c, geometry->depth))
        return nullptr;
    return std::unique_ptr<ServerPictures>(new ServerPictures(box, new Connection{c}, geometry->depth));
}

ServerPictures::ServerPictures(QWidget& box, Connection* c, std::uint8_t depth) : box_(box), c_(c), depth_(depth)
{}

ServerPictures::~ServerPictures()
{
    if (turner_) {
        stopTurns();
        // It ends at the end of its input.
        turner_->process.closeWriteChannel();
        if (!turner_->process.waitForFinished(1000))
            turner_->process.kill();
        turner_.reset();
    }
    forgetAll();
    delete c_;
}

void ServerPictures::forgetAll()
{
    stopTurns();
    if (pixmaps_.isEmpty())
        return;
    // The window pictures none of them any more before they go (when it is still there).
    if (const WId window = box_.internalWinId()) {
        const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(c_->c, xcb_window_t(window), XCB_CW_BACK_PIXMAP, &none);
    }
    for (std::uint32_t p : std::as_const(pixmaps_))
        xcb_free_pixmap(c_->c, p);
    pixmaps_.clear();
    xcb_flush(c_->c);
}

bool ServerPictures::show(qint64 key, QSize size, const std::function<QImage()>& picture)
{
    xcb_connection_t* c = c_->c;
    if (size.isEmpty() || size.width() > 0x7fff || size.height() > 0x7fff || xcb_connection_has_error(c))
        return false;
    if (size != size_ || (!pixmaps_.contains(key) && pixmaps_.size() >= kMaxKept))
        forgetAll();  // a new size (all kept ones are of the old), or many different pictures
    size_ = size;
    // The box's window as it is now.
    const xcb_window_t window = xcb_window_t(box_.winId());
    std::uint32_t pixmap = pixmaps_.value(key, 0);
    if (!pixmap) {
        const QImage pixels = picture().convertToFormat(QImage::Format_RGB32);
        if (pixels.size() != size)
            return false;
        pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, depth_, pixmap, window, std::uint16_t(pixels.width()), std::uint16_t(pixels.height()));
        xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        // In pieces no larger than a request may be (the server says how large, in 4-byte units).
        const std::size_t stride = std::size_t(pixels.bytesPerLine());
        const std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
        const int rowsPerPut = std::max(1, int(maxBytes / stride));
        for (int y = 0; y < pixels.height(); y += rowsPerPut) {
            const int rows = std::min(rowsPerPut, pixels.height() - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(pixels.width()), std::uint16_t(rows),
                          0, std::int16_t(y), 0, depth_, std::uint32_t(stride * std::size_t(rows)),
                          pixels.constScanLine(y));
        }
        xcb_free_gc(c, gc);
        pixmaps_.insert(key, pixmap);
    }
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, window, 0, 0, 0, 0);
    xcb_flush(c);
    return true;
}

bool ServerPictures::startTurns(std::vector<Turn> turns, int next, int intervalMs, std::function<void()> changed)
{
    stopTurns();
    const WId window = box_.internalWinId();
    if (turns.empty() || intervalMs <= 0 || !window || xcb_connection_has_error(c_->c) || (turner_ && turner_->broken))
        return false;
    QByteArray commands = "turns " + QByteArray::number(quint64(window)) + ' ' + QByteArray::number(intervalMs) + ' '
        + QByteArray::number(std::clamp(next, 0, int(turns.size()) - 1)) + '\n';
    for (const Turn& t : turns) {
        std::uint32_t pixmap = 0;
        if (t.key && !(pixmap = pixmaps_.value(*t.key, 0)))
            return false;  // not kept: the toolkit's turn reads and sends it first
        commands += "picture " + QByteArray::number(pixmap) + ' ' + QByteArray::number(t.stamp.size) + ' '
            + QByteArray::number(t.stamp.modifiedNs) + ' ' + t.path.toHex() + '\n';
    }
    commands += "go\n";
    if (!turner_) {
        turner_ = std::make_unique<Turner>();
        Turner* t = turner_.get();
        QObject::connect(&t->process, &QProcess::readyReadStandardOutput, [t] { t->readLines(); });
        QObject::connect(&t->process, &QProcess::finished, [t] { t->fail(); });
        QObject::connect(&t->process, &QProcess::errorOccurred, [t](QProcess::ProcessError) { t->fail(); });
        t->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        t->process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/wn7330-picture-turns"), {});
        if (!t->process.waitForStarted(3000))
            t->fail();
    }
    Turner& t = *turner_;
    if (t.broken || t.process.state() != QProcess::Running)
        return false;
    t.changed = std::move(changed);
    t.next = next;
    t.shown = -1;
    t.running = true;
    t.process.write(commands);
    return true;
}

ServerPictures::Stopped ServerPictures::stopTurns()
{
    if (!turner_)
        return {};
    Turner& t = *turner_;
    if (t.running) {
        t.running = false;
        t.stopAnswered = false;
        t.process.write("stop\n");
        // Answered at once; a program that does not answer is given up.
        for (int i = 0; !t.stopAnswered && i < 20; ++i) {
            t.readLines();
            if (!t.stopAnswered)
                t.process.waitForReadyRead(100);
        }
        if (!t.stopAnswered) {
            t.broken = true;
            t.process.kill();
        }
    }
    return {t.next, t.shown};
}

bool ServerPictures::turning() const
{
    return turner_ && turner_->running;
}

#else

struct ServerPictures::Connection {};
struct ServerPictures::Turner {};

std::unique_ptr<ServerPictures> ServerPictures::make(QWidget&)
{
    return nullptr;
}

ServerPictures::ServerPictures(QWidget& box, Connection* c, std::uint8_t depth) : box_(box), c_(c), depth_(depth)
{}

ServerPictures::~ServerPictures()
{
    delete c_;
}

void ServerPictures::forgetAll()
{}

bool ServerPictures::show(qint64, QSize, const std::function<QImage()>&)
{
    return false;
}

bool ServerPictures::startTurns(std::vector<Turn>, int, int, std::function<void()>)
{
    return false;
}

ServerPictures::Stopped ServerPictures::stopTurns()
{
    return {};
}

bool ServerPictures::turning() const
{
    return false;
}

#endif

}  // namespace wn
