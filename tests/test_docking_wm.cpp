// Docking under a real window manager: Xvfb and openbox on a display of the test's own, the
// console started on it, the pointer moved by the test. Checks the tuck at the top, left and
// right edges, the return with the pointer anywhere over the visible strip (not only its
// outermost pixels), and that the window never leaves the screen wholly.
#include <gtest/gtest.h>

#ifdef WN_HAVE_XCB

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, Free>;

// A client connection to the test's X display.
class XClient {
public:
    explicit XClient(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(c_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~XClient() { xcb_disconnect(c_); }
    bool ok() const { return root_ != 0; }

    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr));
        return r ? r->atom : 0;
    }
    std::vector<uint32_t> cardinals(xcb_window_t w, const char* prop)
    {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom(prop), XCB_ATOM_ANY, 0, 1024), nullptr));
        if (!r || r->format != 32)
            return {};
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        return {v, v + xcb_get_property_value_length(r.get()) / 4};
    }
    bool windowManagerRunning() { return !cardinals(root_, "_NET_SUPPORTING_WM_CHECK").empty(); }

    // The managed client window of a process, 0 while there is none.
    xcb_window_t clientOf(qint64 pid)
    {
        for (uint32_t w : cardinals(root_, "_NET_CLIENT_LIST")) {
            const std::vector<uint32_t> p = cardinals(w, "_NET_WM_PID");
            if (!p.empty() && p[0] == uint32_t(pid))
                return w;
        }
        return 0;
    }
    // The client's outer frame on the root window, as the window manager placed it.
    QRect frame(xcb_window_t w)
    {
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
        Reply<xcb_translate_coordinates_reply_t> t(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr));
        if (!g || !t)
            return {};
        std::vector<uint32_t> ext = cardinals(w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
        ext.resize(4, 0);
        return QRect(t->dst_x - int(ext[0]), t->dst_y - int(ext[2]), g->width + int(ext[0] + ext[1]),
                     g->height + int(ext[2] + ext[3]));
    }
    void warpPointer(int x, int y)
    {
        xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, int16_t(x), int16_t(y));
        xcb_flush(c_);
    }
    // Moves a window's frame as a pager would (_NET_MOVERESIZE_WINDOW, north-west gravity).
    void moveFrame(xcb_window_t w, int x, int y)
    {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = atom("_NET_MOVERESIZE_WINDOW");
        ev.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (2u << 12);
        ev.data.data32[1] = uint32_t(x);
        ev.data.data32[2] = uint32_t(y);
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(c_);
    }

    // The windows inside `w`, all levels down.
    std::vector<xcb_window_t> descendants(xcb_window_t w)
    {
        std::vector<xcb_window_t> all;
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
        if (!r)
            return all;
        const xcb_window_t* kids = xcb_query_tree_children(r.get());
        for (int i = 0; i < xcb_query_tree_children_length(r.get()); ++i) {
            all.push_back(kids[i]);
            for (xcb_window_t k : descendants(kids[i]))
                all.push_back(k);
        }
        return all;
    }
    QSize size(xcb_window_t w)
    {
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
        return g ? QSize(g->width, g->height) : QSize();
    }
    // What a window shows on the screen, as 32-bit RGB.
    QImage shot(xcb_window_t w)
    {
        const QSize s = size(w);
        Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, uint16_t(s.width()), uint16_t(s.height()), ~0u),
            nullptr));
        if (!r || r->depth != 24 || xcb_get_image_data_length(r.get()) < s.width() * s.height() * 4)
            return {};
        return QImage(xcb_get_image_data(r.get()), s.width(), s.height(), s.width() * 4, QImage::Format_RGB32).copy();
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// Context switches of all of a process's threads (each one a wake-up), voluntary only: a
// loaded machine adds involuntary ones that are not the program's doing.
qint64 voluntarySwitches(qint64 pid)
{
    qint64 n = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t) + QStringLiteral("/status"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                n += line.mid(24).trimmed().toLongLong();
    }
    return n;
}

bool waitFor(int ms, const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done())
            return true;
        QThread::msleep(30);
    }
    return done();
}

void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(2000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// Xvfb, openbox and the console on a display of their own.
class WmDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        ASSERT_TRUE(home_.isValid());

        // A display number nobody uses.
        for (int n = 300 + int(QCoreApplication::applicationPid() % 200); n < 1000; n += 7) {
            if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                display_ = QByteArray(":") + QByteArray::number(n);
                break;
            }
        }
        ASSERT_FALSE(display_.isEmpty());
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(xvfb,
                      {QString::fromLatin1(display_), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(screen_.width()).arg(screen_.height()),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(3000))
            GTEST_SKIP() << "Xvfb does not start";
        if (!waitFor(5000,
                     [&] {
                         x_ = std::make_unique<XClient>(display_);
                         return x_->ok() || server_.state() == QProcess::NotRunning;
                     })
            || !x_->ok())
            GTEST_SKIP() << "Xvfb does not accept connections";

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
        wm_.setProcessEnvironment(env);
        wm_.setProcessChannelMode(QProcess::MergedChannels);
        wm_.start(openbox, {QStringLiteral("--sm-disable")});
        if (!wm_.waitForStarted(3000) || !waitFor(5000, [&] { return x_->windowManagerRunning(); }))
            GTEST_SKIP() << "openbox does not start";

        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        env_ = env;
        app_.setProcessEnvironment(env);
        app_.setWorkingDirectory(home_.path());
        app_.setProcessChannelMode(QProcess::MergedChannels);
        // The pointer away from where the window opens, so that nothing docks by itself.
        x_->warpPointer(screen_.width() / 2, screen_.height() / 2);
        startApp();
    }
    // Starts the console, at a scale of its own when one is given (as a desktop set to 150 %).
    void startApp(const QString& scale = {}, const QString& program = QStringLiteral(WN_CONSOLE_BINARY))
    {
        QProcessEnvironment env = env_;
        if (!scale.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        app_.setProcessEnvironment(env);
        client_ = 0;
        app_.start(program, {});
        ASSERT_TRUE(app_.waitForStarted(3000));
        ASSERT_TRUE(waitFor(8000, [&] { return (client_ = x_->clientOf(app_.processId())) != 0; }))
            << "the console's window did not appear: " << app_.readAll().toStdString();
        // Mapped and placed.
        ASSERT_TRUE(waitFor(3000, [&] { return x_->frame(client_).width() > 1000; }));
    }
    void TearDown() override
    {
        stop(app_);
        stop(wm_);
        x_.reset();
        stop(server_);
    }

    QRect frame() { return x_->frame(client_); }
    // Waits (a few docking ticks at most) until the frame satisfies a condition.
    bool frameBecomes(const std::function<bool(const QRect&)>& ok)
    {
        return waitFor(2500, [&] { return ok(frame()); });
    }
    static bool onScreen(const QRect& f) { return f.intersects(QRect(0, 0, kScreenW, kScreenH)); }

    QSize screen_{kScreenW, kScreenH};
    QProcessEnvironment env_;
    QTemporaryDir home_;
    QByteArray display_;
    QProcess server_, wm_, app_;
    std::unique_ptr<XClient> x_;
    xcb_window_t client_ = 0;
};

TEST_F(WmDesktop, TucksAtTopLeftRightAndComesBackOverTheVisibleStrip)
{
    // Opens centred and fully visible.
    QRect f = frame();
    EXPECT_TRUE(QRect(0, 0, kScreenW, kScreenH).contains(f)) << f.x() << "," << f.y();
    EXPECT_NEAR(f.center().x(), kScreenW / 2, 20);
    EXPECT_NEAR(f.center().y(), kScreenH / 2, 30);
    const QSize size = f.size();

    struct Edge {
        const char* name;
        QPoint dragTo;  // where the user leaves the frame
        std::function<bool(const QRect&)> tucked;  // most of it beyond the edge
        std::function<QPoint(const QRect&)> middleOfStrip;
        std::function<bool(const QRect&)> shown;  // back at the edge, 1 px beyond it at most
    };
    const int away = 40;  // pointer position well off the window (lower left / right corners)
    const std::vector<Edge> edges = {
        {"top",
         {60, 0},
         [&](const QRect& r) { return r.bottom() < size.height() / 2 && r.bottom() >= 0; },
         [](const QRect& r) { return QPoint(r.center().x(), (r.bottom() + 1) / 2); },
         [](const QRect& r) { return r.top() >= -2 && r.top() <= 0; }},
        {"left",
         {0, 150},
         [&](const QRect& r) { return r.right() < size.width() / 2 && r.right() >= 0; },
         [](const QRect& r) { return QPoint((r.right() + 1) / 2, r.center().y()); },
         [](const QRect& r) { return r.left() >= -2 && r.left() <= 0; }},
        {"right",
         {kScreenW - size.width(), 150},
         [&](const QRect& r) { return r.left() > kScreenW - size.width() / 2 && r.left() < kScreenW; },
         [](const QRect& r) { return QPoint((r.left() + kScreenW) / 2, r.center().y()); },
         [](const QRect& r) { return r.right() >= kScreenW - 1 && r.right() <= kScreenW + 1; }},
    };
    const auto awayFrom = [&](const Edge& e) {
        return e.dragTo.x() < kScreenW / 2 ? QPoint(kScreenW - away, kScreenH - away) : QPoint(away, kScreenH - away);
    };
    bool first = true;
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.name);
        // The user leaves the window at the edge and moves the pointer off it.
        x_->moveFrame(client_, e.dragTo.x(), e.dragTo.y());
        x_->warpPointer(awayFrom(e).x(), awayFrom(e).y());
        ASSERT_TRUE(frameBecomes(e.tucked)) << "not tucked: " << frame().x() << "," << frame().y();
        if (first) {
            // It stays tucked while the pointer is away: no flipping between two places.
            QThread::msleep(350);
            EXPECT_TRUE(e.tucked(frame())) << frame().x() << "," << frame().y();
        }
        EXPECT_TRUE(onScreen(frame()));

        // The pointer in the middle of the visible strip, not on the screen's outermost pixels.
        const QPoint hover = e.middleOfStrip(frame());
        x_->warpPointer(hover.x(), hover.y());
        ASSERT_TRUE(frameBecomes(e.shown)) << "not back: " << frame().x() << "," << frame().y();
        if (first) {
            // Shown while the pointer stays, tucked again once it leaves, back again over the strip.
            QThread::msleep(350);
            EXPECT_TRUE(e.shown(frame()));
            x_->warpPointer(awayFrom(e).x(), awayFrom(e).y());
            ASSERT_TRUE(frameBecomes(e.tucked));
            EXPECT_TRUE(onScreen(frame()));
            const QPoint again = e.middleOfStrip(frame());
            x_->warpPointer(again.x(), again.y());
            ASSERT_TRUE(frameBecomes(e.shown));
            first = false;
        }
    }
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// Closing (as a log-out does, with SIGTERM) and starting again puts the window exactly where the
// user left it, however often, also on a busy machine where the program reads its frame before
// its toolkit has heard of the window manager's move.
TEST_F(WmDesktop, TenRestartsLeaveTheWindowWhereItWas)
{
    const QPoint left(40, 90);  // clear of every edge, so nothing docks
    x_->moveFrame(client_, left.x(), left.y());
    ASSERT_TRUE(frameBecomes([&](const QRect& r) { return r.topLeft() == left; })) << frame().x() << "," << frame().y();
    for (int restart = 1; restart <= 10; ++restart) {
        SCOPED_TRACE(restart);
        stop(app_);  // SIGTERM: the settings are written on the way out
        ASSERT_EQ(app_.exitStatus(), QProcess::NormalExit);
        startApp();
        // The placement settles soon after the window manager frames the window (before that, the
        // frame reads as the bare client area).
        EXPECT_TRUE(waitFor(
            3500, [&] { return !x_->cardinals(client_, "_NET_FRAME_EXTENTS").empty() && frame().topLeft() == left; }))
            << frame().x() << "," << frame().y();
        // And ends there: a late adjustment of the window system is put right again.
        QThread::msleep(800);
        EXPECT_TRUE(waitFor(2000, [&] { return frame().topLeft() == left; })) << frame().x() << "," << frame().y();
        if (frame().topLeft() != left)
            break;
    }
}

// A full-HD screen, as a laptop has.
class WmDesktopFullHd : public WmDesktop {
public:
    WmDesktopFullHd() { screen_ = QSize(1920, 1080); }
};

// Saved at 100 %, started at 200 % (which starts at the largest scale that fits) and at 150 %:
// the whole frame, status bar included, is on the screen every time, and what is saved for the
// next start is such a place too.
TEST_F(WmDesktopFullHd, TheWholeFrameIsOnTheScreenAtEveryScaleAfterASaveAtOne)
{
    const QRect screen(QPoint(0, 0), screen_);
    ASSERT_TRUE(screen.contains(frame()));
    for (const QString& scale : {QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1.5"), QStringLiteral("1.5"),
                                 QStringLiteral("1")}) {
        SCOPED_TRACE(scale.toStdString());
        stop(app_);  // the settings are written on the way out
        startApp(scale);
        const auto inside = [&] {
            const QRect f = frame();
            return !x_->cardinals(client_, "_NET_FRAME_EXTENTS").empty() && screen.contains(f) && f.height() > 500;
        };
        EXPECT_TRUE(waitFor(3500, inside))
            << frame().x() << "," << frame().y() << " " << frame().width() << "x" << frame().height();
        QThread::msleep(600);  // and it stays there
        EXPECT_TRUE(inside()) << frame().x() << "," << frame().y() << " " << frame().width() << "x" << frame().height();
    }
}

// Voluntary context switches of one thread (each a wake-up).
qint64 voluntarySwitches(qint64 pid, qint64 tid)
{
    QFile f(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLongLong();
    return -1;
}

// The picture panel on a real X server: the server keeps its pictures and a turn only says which
// one to show. Once each picture has been shown, the turns are made by the small program beside
// the console, and the console itself sleeps. A picture whose file changes is read again and
// shown; a file that goes keeps the picture before it on the screen.
TEST_F(WmDesktop, ThePicturePanelTurnsOnTheServerWhileTheConsoleSleeps)
{
    // A copy of the program with pictures of its own, plain colours, to change while it runs.
    stop(app_);
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const QString built = QFileInfo(QStringLiteral(WN_CONSOLE_BINARY)).absolutePath();
    for (const char* name : {"wn7330-console", "wn7330-picture-turns"})
        ASSERT_TRUE(QFile::copy(built + QLatin1Char('/') + QLatin1String(name), program.filePath(QLatin1String(name))));
    QDir images(program.filePath(QStringLiteral("images")));
    ASSERT_TRUE(images.mkpath(QStringLiteral(".")));
    const auto paint = [&](const char* name, Qt::GlobalColor colour) {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(colour);
        return picture.save(images.filePath(QLatin1String(name)), "PNG");
    };
    ASSERT_TRUE(paint("a.png", Qt::red) && paint("b.png", Qt::green) && paint("c.png", Qt::blue));
    startApp({}, program.filePath(QStringLiteral("wn7330-console")));
    const qint64 pid = app_.processId();

    // The panel: a window of its own, the size of the panel (about 330 x 305).
    xcb_window_t panel = 0;
    ASSERT_TRUE(waitFor(5000, [&] {
        for (xcb_window_t w : x_->descendants(client_)) {
            const QSize s = x_->size(w);
            if (s.width() > 250 && s.width() < 450 && s.height() > 250 && s.height() < 450)
                panel = w;
        }
        return panel != 0;
    })) << "no window of its own for the picture panel";
    const auto shown = [&]() -> QRgb {
        const QImage s = x_->shot(panel);
        return s.isNull() ? 0 : s.pixel(s.width() / 2, s.height() / 2) & 0xffffff;
    };
    // The colours the panel shows over `ms`, each once per run of it.
    const auto watch = [&](int ms) {
        QList<QRgb> runs;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const QRgb c = shown();
            if (runs.isEmpty() || runs.last() != c)
                runs << c;
            QThread::msleep(100);
        }
        return runs;
    };
    const QRgb red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, yellow = 0xffff00;
    // In order, round and round: each turn one picture on (a turn made twice, or one left out,
    // breaks the order).
    const auto inOrder = [](const QList<QRgb>& runs, const QList<QRgb>& cycle) {
        if (runs.size() < 2)
            return false;
        for (int i = 1; i < runs.size(); ++i)
            if (cycle.indexOf(runs[i]) != (cycle.indexOf(runs[i - 1]) + 1) % cycle.size() || !cycle.contains(runs[i]))
                return false;
        return true;
    };

    // Every picture shown once by the console (the first turn shows the first again), then the
    // turns go on without it.
    ASSERT_TRUE(waitFor(10000, [&] { return shown() == blue; })) << "the panel did not come to the third picture";
    const QList<QRgb> runs = watch(7000);
    EXPECT_TRUE(inOrder(runs, {red, green, blue})) << runs.size() << " runs";

    // The small program is the console's child; the console's own threads sleep while it turns
    // (a wake or two of the start's own work may still come), it wakes about once a turn.
    qint64 turner = 0;
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    for (const QByteArray& child : children.readAll().trimmed().split(' ')) {
        QFile exe(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child)));
        if (exe.open(QIODevice::ReadOnly) && exe.readAll().startsWith("wn7330-picture"))
            turner = child.toLongLong();
    }
    ASSERT_NE(turner, 0) << "no turning program beside the console";
    qint64 consoleWakes = 0;
    double turnerPerSecond = 0;
    for (int window = 0; window < 3; ++window) {
        const qint64 before = voluntarySwitches(pid), turnerBefore = voluntarySwitches(turner, turner);
        QThread::msleep(4000);
        consoleWakes = voluntarySwitches(pid) - before;
        turnerPerSecond = (voluntarySwitches(turner, turner) - turnerBefore) / 4.0;
        if (consoleWakes <= 1)
            break;
    }
    EXPECT_LE(consoleWakes, 1) << "the console woke while the pictures turned";
    EXPECT_LE(turnerPerSecond, 1.0);
    EXPECT_GT(turnerPerSecond, 0.0);

    // A picture's file changes: the new picture comes at its turn, and the order goes on.
    ASSERT_TRUE(paint("b.png", Qt::yellow));
    EXPECT_TRUE(waitFor(8000, [&] { return shown() == yellow; })) << "the changed picture was not shown";
    EXPECT_TRUE(inOrder(watch(5000), {red, yellow, blue}));
    // A file goes: its turn keeps the picture before it (red stays on for two turns).
    ASSERT_TRUE(images.remove(QStringLiteral("a.png")));
    QThread::msleep(2500);
    const QList<QRgb> without = watch(6500);
    EXPECT_FALSE(without.contains(red));
    EXPECT_TRUE(inOrder(without, {yellow, blue}));
}

}  // namespace

#endif  // WN_HAVE_XCB
