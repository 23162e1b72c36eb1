#include "platform/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QImageReader>

namespace wn {

bool QtUrlOpener::openUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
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

}  // namespace wn
