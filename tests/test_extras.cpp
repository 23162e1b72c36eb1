#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegion>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>

#include "extras/docking.h"
#include "extras/links.h"
#include "extras/slideshow.h"
#include "form/names.h"
#include "platform/display_choice.h"
#include "platform/instance_slot.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// --- Docking -------------------------------------------------------------------------------

using docking::Action;
using docking::Snapshot;
using docking::WindowState;

// The window of this program at 96 dpi on a 1600 x 1000 screen: 15 twips a pixel.
constexpr int kWpx = 1195, kHpx = 658;
constexpr float kW = kWpx * 15.f, kH = kHpx * 15.f, kScreen = 1600 * 15.f;

// A window whose outer rectangle starts at pixel (x, y); its twips follow from the pixels.
Snapshot at(int x, int y, int px, int py, WindowState state = WindowState::Normal)
{
    Snapshot s;
    s.state = state;
    s.pointerX = px;
    s.pointerY = py;
    s.rectLeft = x;
    s.rectTop = y;
    s.rectRight = x + kWpx;
    s.rectBottom = y + kHpx;
    s.left = x * 15.f;
    s.top = y * 15.f;
    s.width = kW;
    s.height = kH;
    s.screenWidth = kScreen;
    return s;
}

// The same with Left set in twips (for the right-edge margins, finer than a pixel).
Snapshot withLeftTwips(Snapshot s, float left)
{
    s.left = left;
    return s;
}

Action move(std::optional<float> left, std::optional<float> top, bool show)
{
    return Action{left, top, show};
}

const Action kNothing{};

struct DockCase {
    const char* what;
    Snapshot snapshot;
    Action expected;
};

TEST(DockingStep, DecisionTable)
{
    const int farX = 1590, farY = 990;  // a pointer well off the window
    const std::vector<DockCase> cases = {
        {"maximized at the top, pointer away", at(0, 0, farX, farY, WindowState::Maximized), kNothing},
        {"minimized at the left, pointer away", at(0, 200, farX, farY, WindowState::Minimized), kNothing},
        {"maximized, overhanging, pointer over", at(-1, -1, 300, 300, WindowState::Maximized), kNothing},
        {"away from the edges, pointer away", at(200, 150, farX, farY), kNothing},
        {"away from the edges, pointer over", at(200, 150, 500, 400), kNothing},
        {"at the bottom edge only, pointer away", at(200, 1000 - kHpx, 10, 10), kNothing},
        {"at the bottom edge only, pointer over", at(200, 1000 - kHpx, 500, 900), kNothing},

        // Tucking away, pointer off the window.
        {"top at 4 px", at(200, 4, farX, farY), move({}, 40 - kH, false)},
        {"top at 5 px", at(200, 5, farX, farY), kNothing},
        {"left at 4 px", at(4, 200, farX, farY), move(40 - kW, {}, false)},
        {"left at 5 px", at(5, 200, farX, farY), kNothing},
        {"corner 3 px / 2 px goes up, Left untouched", at(2, 3, farX, farY), move({}, 40 - kH, false)},
        {"already tucked at the top stays there", at(200, 3 - kHpx, farX, farY), move({}, 40 - kH, false)},
        {"right side 3 twips short of the edge", withLeftTwips(at(400, 200, 10, 10), kScreen - kW - 3),
         move(kScreen - 40, {}, false)},
        {"right side exactly 4 twips short", withLeftTwips(at(400, 200, 10, 10), kScreen - kW - 4),
         move(kScreen - 40, {}, false)},
        {"right side 5 twips short", withLeftTwips(at(400, 200, 10, 10), kScreen - kW - 5), kNothing},

        // The strict pointer test: the left and top border lines are outside.
        {"pointer on the left border line", at(2, 200, 2, 500), move(40 - kW, {}, false)},
        {"pointer on the top border line", at(200, 3, 500, 3), move({}, 40 - kH, false)},
        {"pointer one pixel inside the left border", at(2, 200, 3, 500), kNothing},
        {"pointer on the last column counts as over", at(400, 200, 400 + kWpx - 1, 500), kNothing},
        {"pointer just past the right side is away", at(400, 2, 400 + kWpx, 500), move({}, 40 - kH, false)},

        // Bringing back, pointer over the window.
        {"tucked at the top, pointer on the strip", at(200, 3 - kHpx, 500, 1), move({}, -10.f, true)},
        {"shown at the top: every step again", withLeftTwips(at(200, -1, 500, 300), 3000.f), move({}, -10.f, true)},
        {"shown at the left", withLeftTwips(at(-1, 200, 500, 300), -10.f), move(-10.f, {}, true)},
        {"shown at the right", withLeftTwips(at(406, 200, 900, 300), kScreen - kW + 10),
         move(kScreen - kW + 10, {}, true)},
        {"dragged above the top", at(300, -40, 500, 100), move({}, -10.f, true)},
        {"dragged past the left", at(-300, 200, 100, 300), move(-10.f, {}, true)},
        {"dragged past the right", at(700, 200, 1000, 300), move(kScreen - kW + 10, {}, true)},
        {"right side exactly at the edge", at(1600 - kWpx, 200, 1000, 300), move(kScreen - kW + 10, {}, true)},
        {"above and left at once: the top goes first", at(-50, -50, 100, 100), move({}, -10.f, true)},
        {"near the top, on screen, pointer over", at(200, 2, 500, 300), kNothing},
    };
    for (const DockCase& c : cases) {
        const Action a = docking::step(c.snapshot);
        EXPECT_EQ(a.newLeft, c.expected.newLeft) << c.what;
        EXPECT_EQ(a.newTop, c.expected.newTop) << c.what;
        EXPECT_EQ(a.show, c.expected.show) << c.what;
    }
}

TEST(DockingStep, CyclesAtTheTopEdge)
{
    // Follow one window through tuck, show, tuck, with the pixel rectangle following the twips.
    Snapshot s = at(300, 0, 1500, 900);
    Action a = docking::step(s);
    ASSERT_TRUE(a.newTop);
    EXPECT_FALSE(a.show);
    const int tuckedTop = qRound(*a.newTop / 15.f);  // 40 twips: 2 to 3 pixels left on the screen
    EXPECT_EQ(tuckedTop + kHpx, 3);

    s = at(300, tuckedTop, 600, 1);  // pointer touches the strip
    a = docking::step(s);
    EXPECT_EQ(a, move({}, -10.f, true));

    s = at(300, qRound(-10 / 15.f), 600, 900);  // pointer leaves again
    EXPECT_EQ(docking::step(s), move({}, 40 - kH, false));
}

// --- Docking on a desktop of several screens ---------------------------------------------------

// Decisions on whole desktops: the window's real frame, the pointer and the screens, in pixels
// at 15 twips a pixel. A tucked window keeps its 40 twips (3 px after rounding) on the screen,
// a shown one overhangs by 10 twips (1 px).
struct DesktopCase {
    const char* what;
    QList<QRect> screens;
    QRect frame;
    QPoint pointer;
    docking::Move expected;
};

docking::Move to(int x, int y, bool show = false)
{
    return docking::Move{QPoint(x, y), show};
}

TEST(DockingDesktop, DecisionTablesOfScreenLayouts)
{
    const QSize win(kWpx, kHpx);
    const QRect one(0, 0, 1600, 1000);
    const QList<QRect> single{one};
    const QList<QRect> sideBySide{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1600, 1000)};
    // A taller screen on the left, a smaller one on the right, bottoms aligned.
    const QList<QRect> unequal{QRect(0, 0, 1920, 1200), QRect(1920, 480, 1280, 720)};
    const QList<QRect> stacked{QRect(0, 0, 1600, 1000), QRect(0, 1000, 1600, 1000)};
    const QPoint away(1590, 990);
    const docking::Move none{};

    const std::vector<DesktopCase> cases = {
        // One screen: the classic edges.
        {"one: top tucks", single, QRect(QPoint(200, 2), win), away, to(200, 3 - kHpx)},
        {"one: left tucks", single, QRect(QPoint(0, 200), win), away, to(3 - kWpx, 200)},
        {"one: right tucks", single, QRect(QPoint(1600 - kWpx, 200), win), {10, 10}, to(1597, 200)},
        {"one: middle stays", single, QRect(QPoint(200, 200), win), away, none},
        {"one: bottom stays", single, QRect(QPoint(200, 1000 - kHpx), win), {10, 10}, none},
        // The window manager kept 68 px at the top: the pointer anywhere on them brings it back.
        {"one: top strip of 68 px, pointer in its middle",
         single,
         QRect(QPoint(200, 68 - kHpx), win),
         {500, 34},
         to(200, -1, true)},
        {"one: left strip of 120 px, pointer in its middle",
         single,
         QRect(QPoint(120 - kWpx, 200), win),
         {60, 500},
         to(-1, 200, true)},
        {"one: right strip of 120 px, pointer in its middle",
         single,
         QRect(QPoint(1480, 200), win),
         {1540, 500},
         to(1600 - kWpx + 1, 200, true)},
        {"one: tucked at the top, pointer below the strip",
         single,
         QRect(QPoint(200, 68 - kHpx), win),
         {500, 80},
         to(200, 3 - kHpx)},

        // Two side by side: the shared edge is no edge, the outer ones are.
        {"side: window on the right screen, right edge tucks",
         sideBySide,
         QRect(QPoint(3200 - kWpx, 300), win),
         {100, 100},
         to(3197, 300)},
        {"side: at the shared edge on the left screen stays",
         sideBySide,
         QRect(QPoint(1600 - kWpx, 300), win),
         {100, 100},
         none},
        {"side: at the shared edge on the right screen stays",
         sideBySide,
         QRect(QPoint(1600, 300), win),
         {100, 100},
         none},
        {"side: across the shared edge, pointer over, stays",
         sideBySide,
         QRect(QPoint(1000, 300), win),
         {1200, 500},
         none},
        {"side: across the shared edge, mostly right, stays",
         sideBySide,
         QRect(QPoint(1500, 300), win),
         {1800, 500},
         none},
        {"side: tucked at the right of the right screen comes back",
         sideBySide,
         QRect(QPoint(3080, 300), win),
         {3150, 500},
         to(3200 - kWpx + 1, 300, true)},
        {"side: top of the right screen tucks",
         sideBySide,
         QRect(QPoint(1800, 1), win),
         {100, 900},
         to(1800, 3 - kHpx)},
        {"side: left edge of the left screen tucks",
         sideBySide,
         QRect(QPoint(2, 300), win),
         {2000, 900},
         to(3 - kWpx, 300)},

        // Two of different heights: the lower screen's top is an outer edge, at its own height.
        {"unequal: top of the lower screen tucks there",
         unequal,
         QRect(QPoint(2000, 483), win),
         {100, 100},
         to(2000, 483 - kHpx)},
        {"unequal: tucked there, pointer on the strip",
         unequal,
         QRect(QPoint(2000, 483 - kHpx), win),
         {2500, 481},
         to(2000, 479, true)},
        {"unequal: left screen's right side beside the lower screen stays",
         unequal,
         QRect(QPoint(1920 - kWpx, 500), win),
         {100, 100},
         none},
        {"unequal: left screen's right side above the lower screen tucks",
         unequal,
         QRect(QPoint(1920 - kWpx, 10), win),
         {100, 1100},
         to(1917, 10)},
        {"unequal: right edge of the lower screen tucks",
         unequal,
         QRect(QPoint(3200 - kWpx, 500), win),
         {100, 100},
         to(3197, 500)},

        // One above the other: the shared horizontal edge is no edge.
        {"stacked: top of the lower screen stays", stacked, QRect(QPoint(200, 1001), win), {10, 10}, none},
        {"stacked: across the shared edge, pointer over, stays",
         stacked,
         QRect(QPoint(200, 900), win),
         {500, 1000},
         none},
        {"stacked: top of the upper screen tucks", stacked, QRect(QPoint(200, 0), win), {10, 1900}, to(200, 3 - kHpx)},
        {"stacked: left of the lower screen tucks",
         stacked,
         QRect(QPoint(1, 1200), win),
         {1500, 1900},
         to(3 - kWpx, 1200)},
        {"stacked: right of the lower screen tucks, comes back",
         stacked,
         QRect(QPoint(1480, 1200), win),
         {1550, 1500},
         to(1600 - kWpx + 1, 1200, true)},
    };
    for (const DesktopCase& c : cases) {
        const docking::Move m = docking::decide(WindowState::Normal, c.pointer, c.frame, c.screens, 15.0);
        EXPECT_EQ(m.to, c.expected.to) << c.what << " got " << (m.to ? m.to->x() : -99999) << ","
                                       << (m.to ? m.to->y() : -99999);
        EXPECT_EQ(m.show, c.expected.show) << c.what;
    }
    // Maximized and minimized windows stay wherever they are, on any layout.
    for (const QList<QRect>& layout : {single, sideBySide, unequal, stacked})
        for (WindowState st : {WindowState::Maximized, WindowState::Minimized})
            EXPECT_EQ(docking::decide(st, {10, 10}, QRect(QPoint(0, 0), win), layout, 15.0), none);
}

TEST(DockingDesktop, CyclesNeverLeaveTheWindowWhollyOffTheDesktop)
{
    // Tuck and show at every edge of every layout, with a coarse ratio where 40 twips round to
    // nothing: the window keeps at least one pixel on its screen.
    const QSize win(kWpx, kHpx);
    for (double tpp : {15.0, 7.5, 100.0}) {
        for (const QList<QRect>& layout :
             {QList<QRect>{QRect(0, 0, 1600, 1000)}, QList<QRect>{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1600, 1000)},
              QList<QRect>{QRect(-1280, 100, 1280, 1024), QRect(0, 0, 1920, 1200)}}) {
            QRegion desktop;
            for (const QRect& r : layout)
                desktop += r;
            const QRect box = desktop.boundingRect();
            for (const QPoint start : {QPoint(box.left() + 300, box.top()), QPoint(box.left(), box.top() + 300),
                                       QPoint(box.right() - kWpx + 1, layout.last().top() + 300)}) {
                QRect frame(start, win);
                for (int i = 0; i < 6; ++i) {
                    const QPoint pointer = i % 2 ? frame.intersected(box).center() : QPoint(-5000, -5000);
                    const docking::Move m = docking::decide(WindowState::Normal, pointer, frame, layout, tpp);
                    if (m.to)
                        frame.moveTopLeft(*m.to);
                    EXPECT_TRUE(desktop.intersects(frame)) << "tpp " << tpp << " step " << i;
                }
            }
        }
    }
}

TEST(DockingDesktop, StartsCentredOnThePointersScreenFullyVisible)
{
    const QSize frame(1200, 690);
    const QList<QRect> two{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 984)};
    // Centred on the screen that holds the pointer.
    EXPECT_EQ(docking::startPosition(frame, {100, 100}, two), QPoint(360, 175));
    EXPECT_EQ(docking::startPosition(frame, {2500, 900}, two), QPoint(1960, 147));
    // A pointer on no screen: the nearest one.
    EXPECT_EQ(docking::startPosition(frame, {5000, 100}, two), QPoint(1960, 147));
    // A screen smaller than the window: its top-left corner (and the title bar) stays visible.
    EXPECT_EQ(docking::startPosition(frame, {10, 10}, {QRect(0, 0, 1024, 600)}), QPoint(0, 0));
    // A remembered position is kept when the window fits there, moved onto its screen if not.
    EXPECT_EQ(docking::startPosition(frame, {100, 100}, two, QPoint(2000, 100)), QPoint(2000, 100));
    EXPECT_EQ(docking::startPosition(frame, {100, 100}, two, QPoint(2500, -300)), QPoint(2000, 0));
    EXPECT_EQ(docking::startPosition(frame, {100, 100}, two, QPoint(-900, 500)), QPoint(0, 350));
    EXPECT_EQ(docking::startPosition(frame, {100, 100}, two, QPoint(9000, 9000)), QPoint(2000, 294));
    // No screens at all: the remembered place or the origin.
    EXPECT_EQ(docking::startPosition(frame, {100, 100}, {}), QPoint(0, 0));
}

// The glue on the running window: Timer1's step moves the real window.
TEST(DockingWindow, TimerStepTucksAndShowsTheWindow)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        GTEST_SKIP() << "the window system does not move windows";
    WindowFixture f;
    MainWindow& w = f.make();
    QTimer* timer1 = w.timer("Timer1");
    ASSERT_TRUE(timer1);
    EXPECT_EQ(timer1->interval(), 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const double tpp = 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInch();
    const QSize size = w.frameGeometry().size();
    // (Away from every edge the timer sleeps: Docking.MayActOnlyWhereAStepCouldMoveOrShow. The
    // offscreen screen is smaller than the window, which is always at an edge there.)
    w.move(120, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer1->isActive(); }, 3000)) << "at an edge it steps";
    QCursor::setPos(w.frameGeometry().right() + 100, w.frameGeometry().bottom() + 100);
    QMetaObject::invokeMethod(timer1, "timeout");
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(120, qRound((40 - size.height() * tpp) / tpp)));
    EXPECT_EQ(w.frameGeometry().size(), size);

    QCursor::setPos(400, 1);
    QMetaObject::invokeMethod(timer1, "timeout");
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(120, qRound(-10 / tpp)));
    EXPECT_TRUE(w.isVisible());

    // A hidden window is not brought back by the timer, which stops.
    w.move(120, 0);
    w.hide();
    QCursor::setPos(400, 1);
    QMetaObject::invokeMethod(timer1, "timeout");
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer1->isActive(); }, 3000));
}

// Whether a step could act decides whether the steps run: at an edge, tucked or shown docked
// yes; away from the edges, near the bottom only, minimized or maximized no.
TEST(Docking, MayActOnlyWhereAStepCouldMoveOrShow)
{
    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    const QSize size(1195, 658);
    struct Case {
        const char* what;
        QPoint at;
        docking::WindowState state;
        bool may;
    };
    const double tpp = 15.0;
    const int tuckedTop = int(std::lround((40 - size.height() * tpp) / tpp));
    for (const Case& c : {
             Case{"centred", {362, 211}, docking::WindowState::Normal, false},
             Case{"near the bottom only", {362, 1080 - 658}, docking::WindowState::Normal, false},
             Case{"top edge", {362, 3}, docking::WindowState::Normal, true},
             Case{"tucked at the top", {362, tuckedTop}, docking::WindowState::Normal, true},
             Case{"shown docked at the top", {362, -1}, docking::WindowState::Normal, true},
             Case{"left edge", {2, 300}, docking::WindowState::Normal, true},
             Case{"right edge", {1920 - 1195, 300}, docking::WindowState::Normal, true},
             Case{"minimized at the top", {362, 0}, docking::WindowState::Minimized, false},
             Case{"maximized", {0, 0}, docking::WindowState::Maximized, false},
         }) {
        EXPECT_EQ(docking::mayAct(c.state, QRect(c.at, size), one, tpp), c.may) << c.what;
        // The same as asking every pointer position.
        bool any = false;
        for (const QPoint& p : {QPoint(0, 0), QPoint(c.at.x() + 5, c.at.y() + 5), QPoint(1900, 1000)}) {
            const docking::Move m = docking::decide(c.state, p, QRect(c.at, size), one, tpp);
            any = any || m.show || (m.to && *m.to != c.at);
        }
        if (!c.may) {
            EXPECT_FALSE(any) << c.what;
        }
    }
}

// --- Slideshow -----------------------------------------------------------------------------

// A folder with the given files (content irrelevant to the listing).
void touch(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

struct ShownLog {
    QStringList shown;
    Slideshow show{[this](const QString& path) { shown << QFileInfo(path).fileName(); }};
};

TEST(Slideshow, ListsOnceSortedAndShowsFirstPictureTwice)
{
    QTemporaryDir dir;
    for (const char* name : {"c.png", "a.png", "B.png", ".hidden.png"})
        touch(dir.filePath(name));
    QDir(dir.path()).mkdir("d_folder");

    ShownLog log;
    log.show.start(dir.path());
    EXPECT_EQ(log.show.files(), QStringList({"a.png", "B.png", "c.png"}));
    EXPECT_EQ(log.show.tpxh(), "0");
    EXPECT_EQ(log.shown, QStringList({"a.png"}));

    touch(dir.filePath("0_new.png"));  // appears after start-up: not shown before the next start
    for (int i = 0; i < 5; ++i)
        log.show.tick();
    EXPECT_EQ(log.shown, QStringList({"a.png", "a.png", "B.png", "c.png", "a.png", "B.png"}));
    EXPECT_EQ(log.show.tpxh(), "2");
    EXPECT_EQ(log.show.pathOf(0), dir.path() + "/a.png");
}

TEST(Slideshow, OnePictureEmptyAndMissingFolders)
{
    QTemporaryDir one;
    touch(one.filePath("only.png"));
    ShownLog single;
    single.show.start(one.path());
    for (int i = 0; i < 3; ++i)
        single.show.tick();
    EXPECT_EQ(single.shown, QStringList({"only.png", "only.png", "only.png", "only.png"}));

    QTemporaryDir empty;
    touch(empty.filePath(".only_hidden"));
    for (const QString& folder : {empty.path(), empty.path() + "/missing", QString()}) {
        ShownLog log;
        log.show.start(folder);
        log.show.tick();
        log.show.tick();
        EXPECT_TRUE(log.shown.isEmpty()) << folder.toStdString();
        EXPECT_EQ(log.show.tpxh(), "0");
        EXPECT_EQ(log.show.selected(), -1);
    }
}

QImage solid(QColor color)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

QColor shownColor(WindowFixture& f)
{
    auto* image = f.w<form::ImageBox>(ui::Image1);
    return image && image->hasImage() ? image->image().pixelColor(0, 0) : QColor();
}

void tick(MainWindow& w, const char* timer)
{
    QMetaObject::invokeMethod(w.timer(timer), "timeout");
}

// Start-up and Timer4 on the window, with a loader that cannot read one of the files.
TEST(PicturePanel, StartUpAndTicksKeepThePreviousPictureOnAnUnreadableFile)
{
    WindowFixture f;
    const QString images = f.dir.path() + "/images";
    ASSERT_TRUE(QDir().mkpath(images));
    for (const char* name : {"a.png", "b.png", "c.txt", ".hidden.png"})
        touch(images + "/" + name);
    f.pictures.images[images + "/a.png"] = solid(Qt::red);
    f.pictures.images[images + "/b.png"] = solid(Qt::green);
    f.pictures.images[images + "/.hidden.png"] = solid(Qt::blue);

    MainWindow& w = f.make(false);
    auto* image1 = f.w<form::ImageBox>(ui::Image1);
    ASSERT_TRUE(image1);
    EXPECT_EQ(image1->parentWidget()->objectName(), "Frame16");
    EXPECT_EQ(image1->geometry(), QRect(8, 16, 329, 305));
    EXPECT_FALSE(image1->hasImage());

    w.startUp();
    EXPECT_EQ(shownColor(f), QColor(Qt::red));
    EXPECT_EQ(w.timer("Timer4")->interval(), 2000);
    EXPECT_TRUE(w.timer("Timer4")->isActive());

    QList<QColor> seen;
    for (int i = 0; i < 5; ++i) {
        tick(w, "Timer4");
        seen << shownColor(f);
    }
    // a, b, c (not a picture: b stays), a, b
    EXPECT_EQ(seen, QList<QColor>({Qt::red, Qt::green, Qt::green, Qt::red, Qt::green}));
    // A picture is decoded once while its file stays the same; an unreadable one is tried again.
    EXPECT_EQ(f.pictures.loads, QStringList({images + "/a.png", images + "/b.png", images + "/c.txt"}));

    // A changed file is read anew when its turn comes (c, then a).
    touch(images + "/a.png", "changed");
    f.pictures.images[images + "/a.png"] = solid(Qt::yellow);
    tick(w, "Timer4");
    tick(w, "Timer4");
    EXPECT_EQ(shownColor(f), QColor(Qt::yellow));
    EXPECT_EQ(f.pictures.loads.mid(3), QStringList({images + "/c.txt", images + "/a.png"}));
}

// The real loader with real files: a broken file and one deleted after start-up keep the picture.
TEST(PicturePanel, RealFilesBrokenAndVanishedKeepThePicture)
{
    WindowFixture f;
    const QString images = f.dir.path() + "/images";
    ASSERT_TRUE(QDir().mkpath(images));
    ASSERT_TRUE(solid(Qt::red).save(images + "/a.png"));
    ASSERT_TRUE(solid(Qt::green).save(images + "/b.png"));
    touch(images + "/c.png", "not a picture");
    ASSERT_TRUE(solid(Qt::blue).save(images + "/d.png"));

    QtPictureLoader loader;
    Services s = f.services();
    s.pictures = &loader;
    f.window = std::make_unique<MainWindow>(s);
    f.window->startUp();
    EXPECT_EQ(shownColor(f), QColor(Qt::red));

    ASSERT_TRUE(QFile::remove(images + "/b.png"));
    QList<QColor> seen;
    for (int i = 0; i < 5; ++i) {
        tick(*f.window, "Timer4");
        seen << shownColor(f);
    }
    // a, b (gone), c (broken), d, a
    EXPECT_EQ(seen, QList<QColor>({Qt::red, Qt::red, Qt::red, Qt::blue, Qt::red}));
}

// The pictures turn only while they can be seen: shown, not minimized, not hidden, not tucked
// away with the panel off the screen; and never without a picture.
TEST(PicturePanel, TurnsOnlyWhileItCanBeSeen)
{
    WindowFixture f;
    const QString images = f.dir.path() + "/images";
    ASSERT_TRUE(QDir().mkpath(images));
    for (const char* name : {"a.png", "b.png"})
        touch(images + "/" + name);
    MainWindow& w = f.make();
    QTimer* timer4 = w.timer("Timer4");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.move(200, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer4->isActive(); }, 3000));

    w.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer4->isActive(); }, 3000)) << "minimized";
    w.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer4->isActive(); }, 3000)) << "restored";
    // Tucked away at the top: only the bottom strip (the status bar) is on the screen.
    w.move(200, 3 - w.frameGeometry().height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer4->isActive(); }, 3000)) << "tucked";
    w.move(200, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer4->isActive(); }, 3000)) << "back";
    w.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer4->isActive(); }, 3000)) << "hidden";

    WindowFixture none;  // no pictures: nothing to turn
    MainWindow& empty = none.make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !empty.timer("Timer4")->isActive(); }, 3000));
}

// A turn costs the panel's own paint: nothing behind the picture is painted first, nothing
// else in the window is painted, and the window shows the next picture.
TEST(PicturePanel, ATurnPaintsThePanelAloneAndTheScreenShowsTheNextPicture)
{
    WindowFixture f;
    const QString images = f.dir.path() + "/images";
    ASSERT_TRUE(QDir().mkpath(images));
    for (const char* name : {"a.png", "b.png"})
        touch(images + "/" + name);
    f.pictures.images[images + "/a.png"] = solid(Qt::red);
    f.pictures.images[images + "/b.png"] = solid(Qt::green);
    MainWindow& w = f.make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.move(200, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.timer("Timer4")->isActive(); }, 3000));
    auto* image1 = f.w<form::ImageBox>(ui::Image1);
    QTest::qWait(100);  // the first frames are drawn

    struct PaintSpy : QObject {
        QList<QObject*> painted;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted << o;
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);
    for (int i = 0; i < 2 && shownColor(f) != QColor(Qt::green); ++i)
        tick(w, "Timer4");  // the first turn shows the first picture again
    ASSERT_EQ(shownColor(f), QColor(Qt::green));
    QTest::qWait(100);
    qApp->removeEventFilter(&spy);

    EXPECT_GE(spy.painted.count(image1), 1);
    for (QWidget* up = image1->parentWidget(); up; up = up->parentWidget())
        EXPECT_FALSE(spy.painted.contains(up)) << up->objectName().toStdString();
    const QPoint middle = image1->mapTo(&w, image1->rect().center());
    EXPECT_EQ(w.grab().toImage().pixelColor(middle * w.devicePixelRatioF()), QColor(Qt::green));
}

TEST(PicturePanel, NoImagesFolderLeavesThePanelEmptyAndStartUpCompletes)
{
    WindowFixture f;
    MainWindow& w = f.make();
    tick(w, "Timer4");
    tick(w, "Timer4");
    EXPECT_FALSE(f.w<form::ImageBox>(ui::Image1)->hasImage());
    EXPECT_TRUE(f.pictures.loads.isEmpty());
    EXPECT_EQ(f.w<QTabWidget>(ui::SSTab1)->currentIndex(), 0);
    EXPECT_EQ(f.w<QTabWidget>(ui::SSTab2)->currentIndex(), 0);
    EXPECT_TRUE(w.timer("Timer2")->isActive());
}

// --- Links ---------------------------------------------------------------------------------

TEST(Links, ParseTakesOnlyWebAndFileAddresses)
{
    const links::Links base = links::defaults(QStringLiteral("/opt/wn/guide/index.html"));
    EXPECT_EQ(base.forum, QUrl("file:///opt/wn/guide/index.html"));
    // A page of its own, never a "#fragment": the desktop's opener drops fragments.
    EXPECT_EQ(base.shop, QUrl("file:///opt/wn/guide/getting-a-module.html"));

    struct Case {
        const char* what;
        QByteArray text;
        QUrl forum, shop;
        int problems;
    };
    const QUrl f0 = base.forum, s0 = base.shop;
    const std::vector<Case> cases = {
        {"empty", "", f0, s0, 0},
        {"both, comments, blanks, CR LF, any case",
         "# addresses\r\n\r\n  Forum = https://forum.example.org/wn7330 \r\nshop=http://shop.example.org/a?b=1#c\r\n",
         QUrl("https://forum.example.org/wn7330"), QUrl("http://shop.example.org/a?b=1#c"), 0},
        {"a local file", "forum = file:///usr/share/doc/x/guide.html\n", QUrl("file:///usr/share/doc/x/guide.html"), s0,
         0},
        {"the last of two wins", "shop=https://a.example/\nshop=https://b.example/\n", f0, QUrl("https://b.example/"),
         0},
        {"other schemes refused",
         "forum = javascript:alert(1)\nshop = ftp://x.example/\nforum = mailto:a@b.example\nshop = data:text/html,x\n",
         f0, s0, 4},
        {"relative and host-less refused", "forum = guide.html\nshop = https:///path\nforum = file:guide.html\n", f0,
         s0, 3},
        {"credentials in a web address refused", "shop = https://user:pw@shop.example/\n", f0, s0, 1},
        {"a command is not an address", "forum = xdg-open https://x.example/; rm -rf ~\n", f0, s0, 1},
        {"unknown names and lines without '=' ignored", "home = https://x.example/\nhttps://y.example/\n", f0, s0, 2},
        {"an over-long address refused", "forum = https://x.example/" + QByteArray(3000, 'a') + "\n", f0, s0, 1},
        {"not UTF-8", "forum = https://x.example/\xff\xfe\n", f0, s0, 1},
    };
    for (const Case& c : cases) {
        QStringList problems;
        const links::Links l = links::parse(c.text, base, &problems);
        EXPECT_EQ(l.forum, c.forum) << c.what;
        EXPECT_EQ(l.shop, c.shop) << c.what;
        EXPECT_EQ(problems.size(), c.problems) << c.what << ": " << problems.join(QLatin1Char('|')).toStdString();
    }
}

TEST(Links, GuideBesideTheProgramOrInstalledAndTheLinksFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString app = root.filePath("lib/wn"), doc = root.filePath("share/doc/wn");
    ASSERT_TRUE(QDir().mkpath(app + "/guide") && QDir().mkpath(doc + "/guide"));
    const QStringList docFromApp{QStringLiteral("../../share/doc/wn")};
    // No guide anywhere: the installed place (the browser then says what is missing).
    EXPECT_EQ(links::guidePath(app, docFromApp), doc + "/guide/index.html");
    touch(doc + "/guide/index.html");
    EXPECT_EQ(links::guidePath(app, docFromApp), doc + "/guide/index.html");
    EXPECT_EQ(links::load(app, docFromApp).shop, QUrl::fromLocalFile(doc + "/guide/getting-a-module.html"));
    touch(app + "/guide/index.html");  // the build folder: beside the program wins
    EXPECT_EQ(links::guidePath(app, docFromApp), app + "/guide/index.html");

    EXPECT_EQ(links::load(app, docFromApp), links::defaults(app + "/guide/index.html"));
    touch(app + "/links.txt", "shop = https://shop.example.org/wn7330\nforum = javascript:x\n");
    const links::Links l = links::load(app, docFromApp);
    EXPECT_EQ(l.forum, QUrl::fromLocalFile(app + "/guide/index.html"));
    EXPECT_EQ(l.shop, QUrl("https://shop.example.org/wn7330"));
    // An oversized file is not a links file.
    touch(app + "/links.txt", "shop = https://shop.example.org/\n" + QByteArray(70 * 1024, '#'));
    EXPECT_EQ(links::load(app, docFromApp), links::defaults(app + "/guide/index.html"));
}

TEST(Links, TheBuildPutsTheGuidePagesBesideTheProgram)
{
    // Both links land on pages the build made from docs/guide: renaming or dropping a page must
    // not go unnoticed.
    const QString dir = QFileInfo(QStringLiteral(WN_CONSOLE_BINARY)).absolutePath();
    const links::Links l = links::defaults(links::guidePath(dir, {}));
    EXPECT_EQ(l.forum, QUrl::fromLocalFile(dir + "/guide/index.html"));
    for (const QUrl& url : {l.forum, l.shop}) {
        EXPECT_FALSE(url.hasFragment()) << url.toString().toStdString();
        QFile page(url.toLocalFile());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly))
            << url.toLocalFile().toStdString() << " missing (python3-markdown missing?)";
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(html.contains("<meta charset=\"utf-8\">"));
        EXPECT_TRUE(html.contains("<html lang=\"zh-CN\">"));
        EXPECT_FALSE(html.contains(".md\"")) << "a link still points at the Markdown source";
    }
    // Every page the start page links to exists, and pictures are inside the pages.
    QFile start(l.forum.toLocalFile());
    ASSERT_TRUE(start.open(QIODevice::ReadOnly));
    const QString index = QString::fromUtf8(start.readAll());
    const QRegularExpression href(QStringLiteral("href=\"([a-z0-9-]+\\.html)\""));
    int pages = 0;
    for (const QRegularExpressionMatch& m : href.globalMatch(index)) {
        EXPECT_TRUE(QFileInfo::exists(dir + "/guide/" + m.captured(1))) << m.captured(1).toStdString();
        ++pages;
    }
    EXPECT_GE(pages, 9);
    EXPECT_TRUE(index.contains("getting-a-module.html"));
    EXPECT_TRUE(index.contains("data:image/png;base64,"));
}

TEST(Links, EachOpensItsAddressAndChangesNothingElse)
{
    WindowFixture f;
    f.make();
    auto* forum = f.w<QPushButton>(ui::Command11);
    ASSERT_TRUE(forum);
    EXPECT_EQ(forum->text(), "进入论坛");
    EXPECT_EQ(forum->parentWidget()->objectName(), "Frame2");
    EXPECT_EQ(forum->geometry(), QRect(136, 16, 105, 33));
    auto* shop = f.w<form::ImageBox>(ui::Image2);
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->parentWidget()->objectName(), "Frame28");
    EXPECT_EQ(shop->geometry(), QRect(48, 24, 80, 80));
    ASSERT_TRUE(shop->hasImage());  // the picture stored with the window
    EXPECT_EQ(shop->image().size(), shop->size() * 2);  // drawn at twice the size it is shown at

    // Some state to keep: an open port, a send and a receive.
    f.openPort();
    ASSERT_TRUE(f.port.isOpen());
    ASSERT_TRUE(f.window->console().SendCommandLine("AT"));
    f.port.receive("OK\r\n");
    const QString sendLog = f.sendLog(), receiveLog = f.receiveLog();
    const QString sent = f.window->console().ckfsjs(), received = f.window->console().ckjsjs();
    const QByteArray written = f.port.written;

    forum->click();
    QTest::mouseClick(shop, Qt::LeftButton);
    // The fixture's program folder has no guide and no links file: the installed guide.
    ASSERT_EQ(f.urls.opened.size(), 2);
    EXPECT_TRUE(f.urls.opened[0].isLocalFile());
    EXPECT_TRUE(f.urls.opened[0].path().endsWith("/share/doc/wn7330-console/guide/index.html"))
        << f.urls.opened[0].toString().toStdString();
    EXPECT_TRUE(f.urls.opened[1].isLocalFile());
    EXPECT_FALSE(f.urls.opened[1].hasFragment());
    EXPECT_EQ(f.urls.opened[1].path(),
              f.urls.opened[0].path().replace(QStringLiteral("/index.html"), QStringLiteral("/getting-a-module.html")));

    EXPECT_TRUE(f.port.isOpen());
    EXPECT_EQ(f.port.written, written);
    EXPECT_EQ(f.sendLog(), sendLog);
    EXPECT_EQ(f.receiveLog(), receiveLog);
    EXPECT_EQ(f.window->console().ckfsjs(), sent);
    EXPECT_EQ(f.window->console().ckjsjs(), received);
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
}

// --- Display choice --------------------------------------------------------------------------

TEST(DisplayChoice, XWaylandWhenBothDisplaysAndNoChoice)
{
    const char* plain[] = {"wn7330-console", "--simulate"};
    const char* withPlatform[] = {"wn7330-console", "-platform", "wayland"};
    const char* withPlatformEq[] = {"wn7330-console", "--platform=wayland"};
    struct Case {
        const char* what;
        QByteArray wayland, x11, chosen;
        int argc;
        const char* const* argv;
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"Wayland and X: XWayland, Wayland as fallback", "wayland-0", ":0", "", 2, plain, "xcb;wayland"},
        {"only Wayland: left to the toolkit", "wayland-0", "", "", 2, plain, ""},
        {"only X", "", ":0", "", 2, plain, ""},
        {"neither (the program says so itself)", "", "", "", 2, plain, ""},
        {"the user's QT_QPA_PLATFORM holds", "wayland-0", ":0", "wayland", 2, plain, ""},
        {"the user's -platform holds", "wayland-0", ":0", "", 3, withPlatform, ""},
        {"the user's --platform= holds", "wayland-0", ":0", "", 2, withPlatformEq, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayPlatformFor(c.wayland, c.x11, c.chosen, c.argc, c.argv), c.expected) << c.what;
}

}  // namespace

// The console's windows open at once take the lowest free slot; a slot comes free when its
// window goes.
TEST(InstanceSlots, LowestFreeSlotAndFreedWhenItsWindowGoes)
{
    QTemporaryDir dir;
    const QString where = dir.filePath(QStringLiteral("windows"));
    auto first = std::make_unique<InstanceSlot>(where);
    const InstanceSlot second(where);
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(second.index(), 1);
    first.reset();
    EXPECT_EQ(InstanceSlot(where).index(), 0);
    EXPECT_EQ(InstanceSlot(QString()).index(), 0);
}
