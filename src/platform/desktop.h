#pragma once
#include <QImage>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace wn {

// Opens a web address in the desktop's browser (never through a shell). False when no opener
// could be started; an opener that started and then failed (the desktop's opener ends with a
// status other than 0: no browser, or the browser would not start) calls `failedLater` once.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    virtual bool openUrl(const QUrl& url, std::function<void()> failedLater = {}) = 0;
};

class QtUrlOpener : public IUrlOpener {
public:
    bool openUrl(const QUrl& url, std::function<void()> failedLater = {}) override;
};

// Reads a picture file; nothing when the file is missing or not a readable picture.
class IPictureLoader {
public:
    virtual ~IPictureLoader() = default;
    virtual std::optional<QImage> load(const QString& path) = 0;
};

class QtPictureLoader : public IPictureLoader {
public:
    std::optional<QImage> load(const QString& path) override;
};

// Applies the skin file (a Qt style sheet) to the application. False when the file is
// missing or unreadable; the default look then stays.
bool applySkin(const QString& path);

// --- The window system, for docking and the start position ----------------------------------

// Whether the window system lets a program place its own top-level window (Wayland does not).
bool windowSystemPlacesWindows();

// A top-level window's outer frame where the window manager really placed it. Under X11 this
// asks the X server, because after a move the window manager refused or changed, the toolkit
// may still report the position it asked for. Elsewhere, the toolkit's frame geometry.
QRect realFrameGeometry(const QWidget& window);
// The widths of the frame around the window, as the window system has them now.
QMargins realFrameMargins(const QWidget& window);

// The screens' rectangles (the desktop is their union), and their areas free of panels.
QList<QRect> screenRects();
QList<QRect> availableScreenRects();

}  // namespace wn
