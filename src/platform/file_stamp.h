#pragma once
// What a file is now, cheaply: to tell whether a file read earlier has changed since, many
// times over (a picture shown every few seconds, all day).
#include <QByteArray>
#include <QtGlobal>

namespace wn {

struct FileStamp {
    qint64 size = -1;  // -1: no such file (or not readable as one)
    qint64 modifiedNs = 0;  // last change of its contents, ns since the epoch
    bool operator==(const FileStamp& o) const { return size == o.size && modifiedNs == o.modifiedNs; }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The file at `path` (in the file system's encoding, QFile::encodeName), links followed. One
// system call on Unix, none of the toolkit's time zone work: safe on any thread.
FileStamp fileStamp(const QByteArray& path);

}  // namespace wn
