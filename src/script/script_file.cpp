/*
 * Reads a script file into text, refusing anything that is not a regular file or is larger than
 * script_limits::kMaxBytes, and giving the reason in `why`. On Unix the path is opened without
 * blocking and its kind is checked on the open descriptor before a bounded read loop. Elsewhere
 * QFileInfo and QFile do the checks. The bytes are then decoded as UTF-8, or through decodeText
 * when they are not valid UTF-8.
 */
#include "script/script_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "platform/code_page.h"
#include "script/script.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wn {

namespace {

#ifdef Q_OS_UNIX
// Names a file kind for the refusal message; any mode matching none of these tests, including 0,
// is called a special file.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("文件夹");
    if (S_ISFIFO(mode))
        return QStringLiteral("命名管道（FIFO）");
    if (S_ISCHR(mode))
        return QStringLiteral("字符设备");
    if (S_ISBLK(mode))
        return QStringLiteral("块设备");
    if (S_ISSOCK(mode))
        return QStringLiteral("套接字");
    return QStringLiteral("特殊文件");
}
#endif

QString decodeScript(const QByteArray& bytes)
{
    // A UTF-8 byte order mark is dropped, and the rest is taken as UTF-8 without checking it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Bytes that fail UTF-8 decoding are handed to decodeText instead.
    return decodeText(bytes);
}

}  // namespace

bool readScriptFile(const QString& path, QString* text, QString* why)
{
    constexpr qint64 limit = script_limits::kMaxBytes;
    auto refuse = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(QStringLiteral("找不到脚本文件 %1").arg(path));
    QByteArray bytes;
#ifdef Q_OS_UNIX
    // Opened without waiting (a FIFO with no writer would wait for one), then asked what it is
    // through the open descriptor, so the answer is about what is read.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // When open fails, stat on the path shows whether the target is a folder, device or the like,
    // so the message names that rather than the bare errno text.
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return refuse(QStringLiteral("%1 是%2，不是脚本文件").arg(path, kindOf(st.st_mode)));
        return refuse(QStringLiteral("无法读取脚本文件 %1：%2").arg(path, QString::fromLocal8Bit(strerror(err))));
    }
    struct stat st {};
    // If fstat fails, st stays zeroed and kindOf reports a special file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("%1 是%2，不是脚本文件").arg(path, kindOf(st.st_mode)));
    }
    if (st.st_size > limit) {
        ::close(fd);
        return refuse(QStringLiteral("脚本 %1 超过 1 MB（%2 字节）：只接受 1 MB 以内的脚本").arg(path).arg(st.st_size));
    }
    // One byte past the limit: filling it proves the file is now over the limit even if st_size
    // was not.
    bytes.resize(limit + 1);
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return refuse(QStringLiteral("无法读取脚本文件 %1：%2").arg(path, QString::fromLocal8Bit(strerror(err))));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
#else
    if (info.isDir())
        return refuse(QStringLiteral("%1 是文件夹，不是脚本文件").arg(path));
    if (!info.isFile())
        return refuse(QStringLiteral("%1 是特殊文件，不是脚本文件").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("无法读取脚本文件 %1：%2").arg(path, file.errorString()));
    // Reads at most limit + 1 bytes for the same over-limit check below.
    bytes = file.read(limit + 1);
#endif
    // A file that grew while read is still held to the limit.
    if (bytes.size() > limit)
        return refuse(QStringLiteral("脚本 %1 超过 1 MB：只接受 1 MB 以内的脚本").arg(path));
    if (text)
        *text = decodeScript(bytes);
    return true;
}

}  // namespace wn
