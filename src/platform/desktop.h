#pragma once
#include <QImage>
#include <QString>
#include <QUrl>
#include <optional>

namespace wn {

// Opens a web address in the desktop's browser (never through a shell).
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};

class QtUrlOpener : public IUrlOpener {
public:
    bool openUrl(const QUrl& url) override;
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

}  // namespace wn
