// The desktop extras of the window: docking at the screen edges (Timer1), the picture panel
// (Image1, Timer4) and the two links (Command11, Image2).
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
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

const char* const kShopPicture = ":/extras/shop.png";

#ifdef WN_DOC_FROM_APP
const char* const kDocFromProgram = WN_DOC_FROM_APP;
#else
const char* const kDocFromProgram = "../../share/doc/wn7330-console";
#endif

// Twips per pixel at the screen's ratio (15 at 96 dpi).
double twipsPerPixel(const QScreen* screen)
{
    const double dpi = screen ? screen->logicalDotsPerInch() : 0.0;
    return dpi > 0.0 ? kTwipsPerInch / dpi : 15.0;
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

// One docking step: read where the window really is, let the pure decision choose, apply its
// move on the frame position and its Show.
void dockingStep(MainWindow& window)
{
    // A hidden window (closing) is never brought back by the timer. Wayland does not let a
    // program place its window: docking then stays off.
    if (!windowSystemPlacesWindows() || !window.isVisible())
        return;
    const QList<QRect> screens = screenRects();
    if (screens.isEmpty())
        return;
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect frame = realFrameGeometry(window);
    const docking::Move m =
        docking::decide(stateOf(window), QCursor::pos(), frame, screens, twipsPerPixel(screen));
    if (m.to && *m.to != frame.topLeft())
        window.move(*m.to);  // a top-level's move() places its frame
    // Only show: raising or activating here every 300 ms would cover the window's own message
    // boxes and steal the focus from other programs.
    if (m.show)
        window.show();
}

// Places the window when it is first shown (before the window system maps it): centred on the
// screen that holds the pointer, or where it was last when that is remembered, fully visible.
class StartPlacement : public QObject {
public:
    explicit StartPlacement(MainWindow& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            window_.removeEventFilter(this);
            const QPoint at = docking::startPosition(window_.frameGeometry().size(), QCursor::pos(),
                                                     availableScreenRects(), window_.services().rememberedPosition);
            window_.move(at);
            deleteLater();
        }
        return false;
    }

private:
    MainWindow& window_;
};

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
    //
    // A picture is decoded once and kept while its file stays the same (size and time of the
    // last change): the panel turns every two seconds, for hours.
    void load(const QString& path)
    {
        IPictureLoader* loader = window_.services().pictures;
        if (!loader || !image_)
            return;
        const QFileInfo file(path);
        if (!file.exists()) {
            decoded_.remove(path);
            return;
        }
        const Stamp stamp{file.size(), file.lastModified()};
        if (auto it = decoded_.find(path); it != decoded_.end() && it->stamp == stamp) {
            image_->setImage(it->image);
            return;
        }
        decoded_.remove(path);
        if (const std::optional<QImage> img = loader->load(path); img && !img->isNull()) {
            image_->setImage(*img);
            // A few pictures of a panel are kept; a folder full of them is not.
            if (decoded_.size() < kKeep)
                decoded_.insert(path, {stamp, *img});
        }
    }

    struct Stamp {
        qint64 size = -1;
        QDateTime changed;
        bool operator==(const Stamp& o) const { return size == o.size && changed == o.changed; }
    };
    struct Decoded {
        Stamp stamp;
        QImage image;
    };
    static constexpr qsizetype kKeep = 16;
    QHash<QString, Decoded> decoded_;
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

    // Start position and docking.
    new StartPlacement(window);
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

    // The links: the guide and its page on getting a module, or what links.txt says.
    const links::Links addresses =
        links::load(window.services().programDir, {QString::fromUtf8(kDocFromProgram)});
    if (auto* forum = form.get<QPushButton>(QStringLiteral("Command11")))
        QObject::connect(forum, &QPushButton::clicked, &window, [&window, addresses] { openLink(window, addresses.forum); });
    if (auto* image2 = form.get<form::ImageBox>(QStringLiteral("Image2"))) {
        image2->setImage(QImage(QString::fromLatin1(kShopPicture)));
        QObject::connect(image2, &form::ImageBox::clicked, &window, [&window, addresses] { openLink(window, addresses.shop); });
    }
}

}  // namespace wn
