// The desktop extras of the window: docking at the screen edges (Timer1), the picture panel
// (Image1, Timer4) and the two links (Command11, Image2).
#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "app/main_window.h"
#include "extras/docking.h"
#include "extras/links.h"
#include "extras/slideshow.h"

// The shop picture is compiled into the static library; its resources must be registered by
// hand, and the macro only works outside a namespace.
static void initExtrasResources()
{
    Q_INIT_RESOURCE(extras);
}

namespace wn {

using form::Control;
using form::Kind;

namespace {

constexpr double kTwipsPerInch = 1440.0;

const char* const kShopPicture = ":/extras/shop.jpg";

// Twips per pixel at the screen's ratio (15 at 96 dpi).
double twipsPerPixel(const QScreen* screen)
{
    const double dpi = screen ? screen->logicalDotsPerInch() : 0.0;
    return dpi > 0.0 ? kTwipsPerInch / dpi : 15.0;
}

// Wayland does not let a client place its own window: docking then stays off.
bool windowSystemMovesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

docking::WindowState stateOf(const QWidget& w)
{
    const Qt::WindowStates s = w.windowState();
    if (s & Qt::WindowMinimized)
        return docking::WindowState::Minimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return docking::WindowState::Maximized;
    return docking::WindowState::Normal;
}

// One docking step: read the geometry, let the pure decision choose, apply its move on the
// frame position and its Show.
void dockingStep(MainWindow& window)
{
    // A hidden window (closing) is never brought back by the timer.
    if (!windowSystemMovesWindows() || !window.isVisible())
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const double tpp = twipsPerPixel(screen);
    const QPoint pointer = QCursor::pos();
    const QRect frame = window.frameGeometry();

    docking::Snapshot s;
    s.state = stateOf(window);
    s.pointerX = pointer.x();
    s.pointerY = pointer.y();
    s.rectLeft = frame.x();
    s.rectTop = frame.y();
    s.rectRight = frame.x() + frame.width();
    s.rectBottom = frame.y() + frame.height();
    s.left = float(frame.x() * tpp);
    s.top = float(frame.y() * tpp);
    s.width = float(frame.width() * tpp);
    s.height = float(frame.height() * tpp);
    s.screenWidth = float(screen->geometry().width() * tpp);

    const docking::Action a = docking::step(s);
    if (a.newLeft || a.newTop) {
        const int x = a.newLeft ? qRound(double(*a.newLeft) / tpp) : frame.x();
        const int y = a.newTop ? qRound(double(*a.newTop) / tpp) : frame.y();
        window.move(x, y);  // a top-level's move() places its frame
    }
    // Only show: raising or activating here every 300 ms would cover the window's own message
    // boxes and steal the focus from other programs.
    if (a.show)
        window.show();
}

std::vector<Control> extrasRows()
{
    return {
        {Kind::Image, "Image1", "Frame16", "", 120, 240, 4935, 4575},
        {Kind::Button, "Command11", "Frame2", "进入论坛", 2040, 240, 1575, 495},
        {Kind::Image, "Image2", "Frame28", "", 720, 360, 1200, 1200},
    };
}

// Holds the slideshow for the window's lifetime.
class PicturePanel : public QObject {
public:
    PicturePanel(MainWindow& window, form::ImageBox* image)
        : QObject(&window), window_(window), image_(image), show_([this](const QString& path) { load(path); })
    {
        setObjectName(QStringLiteral("File1"));
    }

    void start() { show_.start(window_.services().programDir + QStringLiteral("/images")); }
    void tick() { show_.tick(); }

private:
    // A file that is not a readable picture, or has vanished since start-up, keeps the
    // picture the panel has.
    void load(const QString& path)
    {
        IPictureLoader* loader = window_.services().pictures;
        if (!loader || !image_)
            return;
        if (const std::optional<QImage> img = loader->load(path); img && !img->isNull())
            image_->setImage(*img);
    }

    MainWindow& window_;
    form::ImageBox* image_;
    Slideshow show_;
};

void openLink(MainWindow& window, const QUrl& url)
{
    if (IUrlOpener* urls = window.services().urls)
        urls->openUrl(url);
}

}  // namespace

void installExtras(MainWindow& window)
{
    initExtrasResources();
    form::Form& form = window.form();
    form.build(extrasRows());

    // Docking.
    if (QTimer* timer1 = window.timer(QStringLiteral("Timer1")))
        QObject::connect(timer1, &QTimer::timeout, &window, [&window] { dockingStep(window); });

    // The picture panel: it only shows pictures, clicks on it do nothing.
    auto* image1 = form.get<form::ImageBox>(QStringLiteral("Image1"));
    if (image1)
        image1->setCursor(Qt::ArrowCursor);
    auto* panel = new PicturePanel(window, image1);
    window.setFirstPictureStep([panel] { panel->start(); });
    if (QTimer* timer4 = window.timer(QStringLiteral("Timer4")))
        QObject::connect(timer4, &QTimer::timeout, panel, [panel] { panel->tick(); });

    // The links.
    if (auto* forum = form.get<QPushButton>(QStringLiteral("Command11")))
        QObject::connect(forum, &QPushButton::clicked, &window, [&window] { openLink(window, links::forumUrl()); });
    if (auto* image2 = form.get<form::ImageBox>(QStringLiteral("Image2"))) {
        image2->setImage(QImage(QString::fromLatin1(kShopPicture)));
        QObject::connect(image2, &form::ImageBox::clicked, &window, [&window] { openLink(window, links::shopUrl()); });
    }
}

}  // namespace wn
