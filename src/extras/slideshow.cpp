/*
 * Holds a folder's file list, taken at start, and a next index that tick shows and then advances,
 * wrapping to 0. The picture itself goes to the ShowPicture callback.
 */
#include "extras/slideshow.h"

#include <QDir>

namespace wn {

Slideshow::Slideshow(ShowPicture show) : show_(std::move(show))
{}

QStringList Slideshow::listFolder(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Without QDir::Hidden and QDir::System, dot files, sockets, devices and broken links stay out.
    return dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

void Slideshow::start(const QString& folder)
{
    folder_ = folder;
    files_ = listFolder(folder);
    next_ = 0;
    selected_ = -1;
    if (!files_.isEmpty())
        showEntry(0);
}

void Slideshow::tick()
{
    const int n = int(files_.size());
    // Wrapping comes before the empty check, so an empty list also resets the index. For example,
    // with 3 files, index 3 wraps to 0 and entry 0 is shown.
    if (next_ > n - 1)
        next_ = 0;
    if (n == 0)
        return;
    showEntry(next_);
    next_ += 1;
}

QString Slideshow::pathOf(int index) const
{
    if (index < 0 || index >= files_.size())
        return {};
    return folder_ + QLatin1Char('/') + files_.at(index);
}

void Slideshow::showEntry(int index)
{
    selected_ = index;
    if (show_)
        show_(pathOf(index));
}

}  // namespace wn
