#include "platform/file_stamp.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#endif

namespace wn {

FileStamp fileStamp(const QByteArray& path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
#ifdef Q_OS_DARWIN
    const struct timespec& t = st.st_mtimespec;
#else
    const struct timespec& t = st.st_mtim;
#endif
    return {qint64(st.st_size), qint64(t.tv_sec) * 1000000000 + qint64(t.tv_nsec)};
#else
    // Elsewhere through the toolkit, to the millisecond.
    const QFileInfo file(QFile::decodeName(path));
    if (!file.isFile())
        return {};
    return {file.size(), file.lastModified().toMSecsSinceEpoch() * 1000000};
#endif
}

}  // namespace wn
