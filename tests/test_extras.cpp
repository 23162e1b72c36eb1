#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>

#include "extras/docking.h"
#include "extras/links.h"
#include "extras/slideshow.h"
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
        {"right side 3 twips short of the edge",
         withLeftTwips(at(400, 200, 10, 10), kScreen - kW - 3), move(kScreen - 40, {}, false)},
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
    EXPECT_TRUE(timer1->isActive());
    const double tpp = 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInch();
    const QSize size = w.frameGeometry().size();

    w.move(120, 0);
    QCursor::setPos(w.frameGeometry().right() + 100, w.frameGeometry().bottom() + 100);
    QMetaObject::invokeMethod(timer1, "timeout");
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(120, qRound((40 - size.height() * tpp) / tpp)));
    EXPECT_EQ(w.frameGeometry().size(), size);

    QCursor::setPos(400, 1);
    QMetaObject::invokeMethod(timer1, "timeout");
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(120, qRound(-10 / tpp)));
    EXPECT_TRUE(w.isVisible());

    // A hidden window is not brought back by the timer.
    w.move(120, 0);
    w.hide();
    QCursor::setPos(400, 1);
    QMetaObject::invokeMethod(timer1, "timeout");
    EXPECT_FALSE(w.isVisible());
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
    auto* image = f.w<form::ImageBox>("Image1");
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
    auto* image1 = f.w<form::ImageBox>("Image1");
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
    EXPECT_EQ(f.pictures.loads, QStringList({images + "/a.png", images + "/a.png", images + "/b.png",
                                             images + "/c.txt", images + "/a.png", images + "/b.png"}));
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

TEST(PicturePanel, NoImagesFolderLeavesThePanelEmptyAndStartUpCompletes)
{
    WindowFixture f;
    MainWindow& w = f.make();
    tick(w, "Timer4");
    tick(w, "Timer4");
    EXPECT_FALSE(f.w<form::ImageBox>("Image1")->hasImage());
    EXPECT_TRUE(f.pictures.loads.isEmpty());
    EXPECT_EQ(f.w<QTabWidget>("SSTab1")->currentIndex(), 0);
    EXPECT_EQ(f.w<QTabWidget>("SSTab2")->currentIndex(), 0);
    EXPECT_TRUE(w.timer("Timer2")->isActive());
}

// --- Links ---------------------------------------------------------------------------------

TEST(Links, EachOpensItsAddressAndChangesNothingElse)
{
    EXPECT_EQ(links::forumUrl(), QUrl("https://www.example.com/forum"));
    EXPECT_EQ(links::shopUrl(), QUrl("https://shop.example.com/"));

    WindowFixture f;
    f.make();
    auto* forum = f.w<QPushButton>("Command11");
    ASSERT_TRUE(forum);
    EXPECT_EQ(forum->text(), "进入论坛");
    EXPECT_EQ(forum->parentWidget()->objectName(), "Frame2");
    EXPECT_EQ(forum->geometry(), QRect(136, 16, 105, 33));
    auto* shop = f.w<form::ImageBox>("Image2");
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->parentWidget()->objectName(), "Frame28");
    EXPECT_EQ(shop->geometry(), QRect(48, 24, 80, 80));
    ASSERT_TRUE(shop->hasImage());  // the picture stored with the window
    EXPECT_EQ(shop->image().size(), QSize(327, 321));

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
    EXPECT_EQ(f.urls.opened, QList<QUrl>({links::forumUrl(), links::shopUrl()}));

    EXPECT_TRUE(f.port.isOpen());
    EXPECT_EQ(f.port.written, written);
    EXPECT_EQ(f.sendLog(), sendLog);
    EXPECT_EQ(f.receiveLog(), receiveLog);
    EXPECT_EQ(f.window->console().ckfsjs(), sent);
    EXPECT_EQ(f.window->console().ckjsjs(), received);
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
}

}  // namespace
