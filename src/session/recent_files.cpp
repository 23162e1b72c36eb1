/*
 * Loads up to kMaxEntries remembered paths, dropping empty and duplicate ones, and writes the
 * whole list back after each change.
 */
#include "session/recent_files.h"

#include <QFileInfo>

#include "session/settings.h"

namespace wn {

RecentFiles::RecentFiles(QSettings* settings, QString key) : settings_(settings), key_(std::move(key))
{
    if (!settings_)
        return;
    const std::optional<QStringList> kept = RememberedSettings(*settings_).list(key_, kMaxEntries);
    if (!kept)
        return;
    for (const QString& f : *kept)
        if (!f.isEmpty() && !files_.contains(f))
            files_.append(f);
}

void RecentFiles::add(const QString& path)
{
    // Made absolute, so one file reached by different relative paths is kept once.
    const QString p = QFileInfo(path).absoluteFilePath();
    files_.removeAll(p);
    files_.prepend(p);
    while (files_.size() > kMaxEntries)
        files_.removeLast();
    store();
}

void RecentFiles::remove(const QString& path)
{
    // Nothing is written when the path was not listed.
    if (files_.removeAll(QFileInfo(path).absoluteFilePath()) > 0)
        store();
}

void RecentFiles::store()
{
    if (!settings_)
        return;
    RememberedSettings r(*settings_);
    r.setList(key_, files_);
    r.sync();
}

}  // namespace wn
