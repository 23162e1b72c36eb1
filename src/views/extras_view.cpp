// The desktop extras of the window: docking at the screen edges (Timer1), the picture panel
// (Image1, Timer4) and the two links (Command11, Image2).
#include "views/extras_view.h"
#include "form/names.h"

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>

#include "extras/docking.h"
#include "extras/links.h"
#include "extras/slideshow.h"
#include "form/form.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/file_stamp.h"
#include "platform/server_pictures.h"
#include "platform/window_watch.h"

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
void dockingStep(QWidget& window)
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
    const docking::Move m = docking::decide(stateOf(window), QCursor::pos(), frame, screens, twipsPerPixel(screen));
    if (m.to && *m.to != frame.topLeft())
        window.move(*m.to);  // a top-level's move() places its frame
    // Only show: raising or activating here every 300 ms would cover the window's own message
    // boxes and steal the focus from other programs.
    if (m.show)
        window.show();
}

// Whether a docking step could move or show the window where it is now.
bool dockingMayAct(QWidget& window)
{
    if (!windowSystemPlacesWindows() || !window.isVisible())
        return false;
    const QList<QRect> screens = screenRects();
    if (screens.isEmpty())
        return false;
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return docking::mayAct(stateOf(window), realFrameGeometry(window), screens, twipsPerPixel(screen));
}

// Places the window when it is first shown (before the window system maps it): centred on the
// screen that holds the pointer, or where it was last when that is remembered, fully visible.
class StartPlacement : public QObject {
public:
    StartPlacement(QWidget& window, std::optional<QPoint> remembered, int instance)
        : QObject(&window), window_(window), remembered_(remembered), instance_(instance)
    {
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleMs);
        connect(&settle_, &QTimer::timeout, this, &StartPlacement::settle);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            window_.removeEventFilter(this);
            const QSize size = window_.frameGeometry().size();
            wanted_ = docking::startPosition(size, QCursor::pos(), availableScreenRects(), remembered_);
            if (instance_ > 0) {
                // A second window at once opens a title bar lower and to the right, not exactly
                // on top of the first; it is then placed as a remembered place is.
                wanted_ = docking::startPosition(size, QCursor::pos(), availableScreenRects(),
                                                 wanted_ + QPoint(kOffset, kOffset) * instance_);
                remembered_ = wanted_;
            }
            window_.move(wanted_);
            // Before the window manager has framed the window its frame is not known, and the
            // first placement may land the frame off by the title bar, or fit only the client
            // area into the screen: once framed, the real frame is put where it was wanted, moved
            // in as far as the frame needs, so a restart opens exactly where the window was and
            // never with its bottom (the status bar) off the screen.
            settle_.start();
        }
        return false;
    }

private:
    void settle()
    {
        const QRect frame = realFrameGeometry(window_);
        // Settled once the window manager has framed the window (its frame is known) and the
        // frame is where it was wanted. Before the framing the frame reads as the client area,
        // which is where it was asked to be, so that alone says nothing. Without a window
        // manager there is no frame: the looks end after the last try, having moved nothing.
        const bool framed = window_.windowHandle() && !realFrameMargins(window_).isNull();
        // At a scale such as 150 % a logical pixel is not a whole pixel of the screen: the frame
        // reads a pixel either way of where it is, and a move to one logical place lands on
        // either neighbour. Such a window is taken as in place within a pixel, and fitted a pixel
        // inside the available area so that neither neighbour leaves it.
        const qreal ratio = window_.devicePixelRatioF();
        const int slack = qFuzzyCompare(ratio, qreal(qRound(ratio))) ? 0 : 1;
        QList<QRect> available = availableScreenRects();
        for (QRect& r : available)
            r.adjust(0, 0, -slack, -slack);
        const auto near = [slack](QPoint a, QPoint b) {
            return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack;
        };
        if (framed) {
            if (!remembered_) {
                // Centred: the window manager's placement stands, moved in only when the frame,
                // title bar included, is not wholly on the screen.
                const QPoint fitted = docking::startPosition(frame.size(), QCursor::pos(), available, frame.topLeft());
                if (!near(fitted, frame.topLeft()))
                    window_.move(window_.pos() + (fitted - frame.topLeft()));
                deleteLater();
                return;
            }
            // The frame, title bar included, inside the available area: the first fit knew only
            // the client area.
            wanted_ = docking::startPosition(frame.size(), QCursor::pos(), available, wanted_);
        }
        // A late adjustment may still move a framed window once: settled means in place for a
        // while.
        steady_ = framed && near(frame.topLeft(), wanted_) ? steady_ + 1 : 0;
        if (++tries_ > kSettleTries || steady_ >= kSteadyTicks) {
            deleteLater();
            return;
        }
        // By the difference: the toolkit may believe the frame is already where it was asked to
        // be, and would take a move to that same place as nothing to do.
        if (!near(frame.topLeft(), wanted_))
            window_.move(window_.pos() + (wanted_ - frame.topLeft()));
        settle_.start();
    }

    // Looked at a few times after the first show: window managers frame a window a little later.
    static constexpr int kSettleMs = 50;
    static constexpr int kSettleTries = 100;  // 5 s: a busy desktop frames a window late
    static constexpr int kSteadyTicks = 10;
    static constexpr int kOffset = 32;
    QWidget& window_;
    std::optional<QPoint> remembered_;
    int instance_ = 0;
    QPoint wanted_;
    QTimer settle_;
    int tries_ = 0;
    int steady_ = 0;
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
    PicturePanel(QObject* parent, IPictureLoader* loader, QString folder, form::ImageBox* image, QTimer* timer)
        : QObject(parent), loader_(loader), folder_(std::move(folder)), image_(image), timer_(timer),
          show_([this](const QString& path) { load(path); })
    {
        setObjectName(QStringLiteral("File1"));
    }

    void start() { show_.start(folder_); }
    void tick()
    {
        if (!handOver())
            show_.tick();
    }
    bool hasPictures() const { return !show_.files().isEmpty(); }

    // The pictures turn only while they can be seen and there is a picture to show. Stopped and
    // started again, the show goes on where it was.
    void setSeen(bool seen)
    {
        takeBack();
        if (!timer_)
            return;
        const bool wanted = seen && hasPictures();
        if (wanted && !timer_->isActive())
            timer_->start();
        else if (!wanted)
            timer_->stop();
    }

private:
    // A file that is not a readable picture, or has vanished since start-up, keeps the
    // picture the panel has.
    //
    // A picture is decoded once and kept while its file stays the same (size and time of the
    // last change): the panel turns every two seconds, for hours.
    void load(const QString& path)
    {
        if (!loader_ || !image_)
            return;
        const FileStamp stamp = fileStamp(QFile::encodeName(path));
        if (stamp.size < 0) {
            decoded_.remove(path);
            notPictures_.insert(path, stamp);
            return;
        }
        showByServer();
        if (auto it = decoded_.find(path); it != decoded_.end() && it->stamp == stamp) {
            image_->setImage(it->image);
            return;
        }
        decoded_.remove(path);
        notPictures_.remove(path);
        if (const std::optional<QImage> img = loader_->load(path); img && !img->isNull()) {
            image_->setImage(*img);
            // A few pictures of a panel are kept; a folder full of them is not.
            if (decoded_.size() < kKeep)
                decoded_.insert(path, {stamp, *img});
        } else if (notPictures_.size() < kKeep) {
            notPictures_.insert(path, stamp);
        }
    }

    // Once the panel is on screen (its window made): where the display server can keep the
    // pictures, a turn only tells it which one to show.
    void showByServer()
    {
        if (serverTried_ || !image_->isVisible())
            return;
        serverTried_ = true;
        server_ = ServerPictures::make(*image_);
        if (server_)
            image_->setServerShow(
                [self = QPointer<PicturePanel>(this)](qint64 key, QSize size, const std::function<QImage()>& picture) {
                    if (!self)
                        return false;  // the window is going: painted, if at all, by the box
                    // While the turns are made elsewhere the server shows their picture, and draws
                    // it again itself where the window is uncovered. A new size takes them back.
                    if (self->handedOver_) {
                        if (size == self->keptSize_)
                            return true;
                        self->takeBack(false);
                    }
                    self->keptSize_ = size;
                    return self->server_->show(key, size, picture);
                });
    }

    // Once every picture of the show has been read and the server keeps it, the turns go on
    // without the console (see ServerPictures::startTurns), from this one on, until a file
    // changes or the panel is no longer seen. True: handed over.
    bool handOver()
    {
        if (handedOver_ || !server_ || !timer_ || !timer_->isActive() || !image_->shownByServer())
            return false;
        std::vector<ServerPictures::Turn> turns;
        const QStringList& files = show_.files();
        turns.reserve(std::size_t(files.size()));
        for (int i = 0; i < files.size(); ++i) {
            const QString path = show_.pathOf(i);
            if (const auto it = decoded_.constFind(path); it != decoded_.cend())
                turns.push_back({QFile::encodeName(path), it->stamp, it->image.cacheKey()});
            else if (const auto no = notPictures_.constFind(path); no != notPictures_.cend())
                turns.push_back({QFile::encodeName(path), *no, std::nullopt});
            else
                return false;  // not read yet
        }
        const int next = files.isEmpty() ? 0 : show_.nextIndex() % int(files.size());
        // Told of a changed file (or of turns that could not go on), the panel takes the turns
        // back and reads it again at once (a panel gone by then has nothing to do).
        const QPointer<PicturePanel> self(this);
        const bool handed = server_->startTurns(std::move(turns), next, timer_->interval(), [self] {
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (!self || !self->handedOver_)
                        return;
                    self->takeBack();
                    // That turn, here: the file is read again (handed over at once, the turn
                    // would find it changed again).
                    self->show_.tick();
                },
                Qt::QueuedConnection);
        });
        if (handed) {
            handedOver_ = true;
            timer_->stop();
        }
        return handed;
    }

    // The turns back on the program's thread, from where they were; the box told which picture
    // the window shows (unless it is painting).
    void takeBack(bool tellTheBox = true)
    {
        if (!handedOver_)
            return;
        handedOver_ = false;
        const ServerPictures::Stopped stopped = server_->stopTurns();
        show_.resumeAt(stopped.next);
        if (timer_)
            timer_->start();
        if (tellTheBox && stopped.shown >= 0)
            if (const auto it = decoded_.constFind(show_.pathOf(stopped.shown)); it != decoded_.cend())
                image_->setImage(it->image);
    }

    struct Decoded {
        FileStamp stamp;
        QImage image;
    };
    static constexpr qsizetype kKeep = 16;
    QHash<QString, Decoded> decoded_;
    QHash<QString, FileStamp> notPictures_;  // read and found no picture, or missing
    IPictureLoader* loader_;
    QString folder_;
    form::ImageBox* image_;
    QTimer* timer_;
    bool serverTried_ = false;
    std::shared_ptr<ServerPictures> server_;
    bool handedOver_ = false;
    QSize keptSize_;
    Slideshow show_;
};

// What a link needs when it is clicked: the opener, the box for a failure, and the window's step
// back from topmost.
struct LinkOpening {
    IUrlOpener* urls;
    IDialogs* dialogs;
    std::function<void()> beforeLink;
};

void openLink(const LinkOpening& context, const QUrl& url)
{
    IUrlOpener* urls = context.urls;
    if (!urls)
        return;
    // The browser comes to the front: the console steps back from topmost while it opens.
    if (context.beforeLink)
        context.beforeLink();
    const QString where = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    IDialogs* dialogs = context.dialogs;
    // Said once either way: no opener at all, or one that started and failed (no browser set
    // up, or it would not start). The box's text can be selected and copied.
    const auto tell = [dialogs, where](const QString& why) {
        dialogs->message(QStringLiteral("无法自动打开下面的页面（%1），请复制地址后手动打开：\n").arg(why) + where,
                         boxes::portClosedTitle(), IDialogs::Icon::Exclamation);
    };
    if (!urls->openUrl(url, [tell] { tell(QStringLiteral("打开网页的程序出错：没有可用的浏览器？")); }))
        tell(QStringLiteral("没有可用的浏览器？"));
}

}  // namespace

std::function<void()> installExtras(const ExtrasContext& context)
{
    initExtrasResources();
    form::Form& form = context.view.form;
    QWidget& window = context.window;
    form.build(extrasRows());

    // Start position and docking. The step runs only while the window is where a step could
    // move or show it (at an edge, tucked away, shown docked); away from the edges every step
    // would do nothing, and the timer sleeps until the window moves or the screens change.
    new StartPlacement(window, context.rememberedPosition, context.instance);
    WindowWatch& watch = WindowWatch::of(window);
    if (QTimer* timer1 = context.view.timer(QStringLiteral("Timer1"))) {
        QObject::connect(timer1, &QTimer::timeout, &window, [&window] { dockingStep(window); });
        QObject::connect(&watch, &WindowWatch::changed, timer1, [window = &window, timer1] {
            const bool wanted = dockingMayAct(*window);
            if (wanted && !timer1->isActive())
                timer1->start();
            else if (!wanted)
                timer1->stop();
        });
    }

    // The picture panel: it only shows pictures, clicks on it do nothing.
    auto* image1 = form.get<form::ImageBox>(ui::Image1);
    if (image1)
        image1->setCursor(Qt::ArrowCursor);
    QTimer* timer4 = context.view.timer(QStringLiteral("Timer4"));
    auto* panel =
        new PicturePanel(&window, context.pictures, context.programDir + QStringLiteral("/images"), image1, timer4);
    if (timer4) {
        QObject::connect(timer4, &QTimer::timeout, panel, [panel] { panel->tick(); });
        // Seen: the window shown (not minimized, covered as far as the platform tells, or tucked
        // away with the panel off the screen).
        QObject::connect(&watch, &WindowWatch::changed, panel,
                         [watch = &watch, panel, image1] { panel->setSeen(image1 && watch->onScreen(*image1)); });
    }

    // The links: the guide and its page on getting a module, or what links.txt says.
    const links::Links addresses = links::load(context.programDir, {QString::fromUtf8(kDocFromProgram)});
    const LinkOpening opening{context.urls, &context.view.dialogs, context.beforeLink};
    if (auto* forum = form.get<QPushButton>(ui::Command11))
        QObject::connect(forum, &QPushButton::clicked, &window,
                         [opening, addresses] { openLink(opening, addresses.forum); });
    if (auto* image2 = form.get<form::ImageBox>(ui::Image2)) {
        image2->setImage(QImage(QString::fromLatin1(kShopPicture)));
        QObject::connect(image2, &form::ImageBox::clicked, &window,
                         [opening, addresses] { openLink(opening, addresses.shop); });
    }
    return [panel] { panel->start(); };
}

}  // namespace wn
