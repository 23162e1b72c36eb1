/*
 * Stamps a file with its size and its modification time in nanoseconds: one stat call on Unix,
 * QFileInfo elsewhere. A missing file gives size -1.
 */
#include "platform/file_stamp.h"

#ifdef Q_OS_UNIX
#include "platform/stat_stamp.h"
#else
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#endif

namespace wn {

FileStamp fileStamp(const QByteArray& path)
{
#ifdef Q_OS_UNIX
    long long size = -1, modifiedNs = 0;
    if (!statStamp(path.constData(), size, modifiedNs))
        return {};
    return {qint64(size), qint64(modifiedNs)};
#else
    // Elsewhere through the toolkit, to the millisecond.
    const QFileInfo file(QFile::decodeName(path));
    if (!file.isFile())
        return {};
    return {file.size(), file.lastModified().toMSecsSinceEpoch() * 1000000};
#endif
}

}  // namespace wn
