#include "session/capture.h"

#include <QFileInfo>
#include <QStorageInfo>

#include "platform/error_texts.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace wn {

CaptureFile::CaptureFile(QObject* parent) : QObject(parent)
{
    flushTimer_.setInterval(kFlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &CaptureFile::flushNow);
}

CaptureFile::~CaptureFile()
{
    if (file_.isOpen()) {
        file_.flush();
        file_.close();
    }
}

bool CaptureFile::start(const QString& path, Mode mode, QString* error)
{
    stop();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = fileErrorText(file_.error(), file_.errorString());
        return false;
    }
    mode_ = mode;
    decoder_.reset();
    stamper_.reset();
    pendingCR_ = false;
    flushTimer_.start();
    emit activeChanged(true);
    return true;
}

void CaptureFile::stop()
{
    if (!file_.isOpen())
        return;
    flushTimer_.stop();
    if (mode_ == Mode::StampedText && !stamper_.atLineStart())
        file_.write("\r\n");  // the last line, complete
    const bool flushed = file_.flush();
    file_.close();
    emit activeChanged(false);
    if (!flushed)
        emit failed(failureReason());
}

QString CaptureFile::lineBreaksToLf(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (pendingCR_ && n > 0 && text.at(0) == QLatin1Char('\n'))
        i = 1;  // the LF of a CR LF split between two arrivals
    pendingCR_ = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r')) {
            out += c;
            continue;
        }
        out += QLatin1Char('\n');
        if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        else if (i + 1 == n)
            pendingCR_ = true;
    }
    return out;
}

void CaptureFile::write(const QByteArray& bytes, const QTime& at)
{
    if (!file_.isOpen() || bytes.isEmpty())
        return;
    qint64 written = 0, want = 0;
    if (mode_ == Mode::Raw) {
        want = bytes.size();
        written = file_.write(bytes);
    } else {
        stamper_.bytesRead(at);
        QString text = stamper_.take(lineBreaksToLf(decoder_.decode(bytes)), at);
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        const QByteArray out = text.toUtf8();
        want = out.size();
        written = want ? file_.write(out) : 0;
    }
    if (written != want)
        fail();
}

void CaptureFile::flushNow()
{
    if (!file_.isOpen())
        return;
    if (!file_.flush()) {
        fail();
        return;
    }
    // A file deleted or moved away while open takes everything written after it into a file
    // nobody can reach: stop and say so instead of capturing into nowhere.
    if (fileGone())
        fail(QStringLiteral("记录文件已被删除或移走，之后收到的数据无法再写入。请重新开始记录。"));
}

bool CaptureFile::fileGone() const
{
#ifdef Q_OS_UNIX
    struct stat open = {}, named = {};
    if (::fstat(file_.handle(), &open) != 0)
        return false;
    if (open.st_nlink == 0)
        return true;
    const QByteArray path = QFile::encodeName(file_.fileName());
    return ::stat(path.constData(), &named) != 0 || named.st_ino != open.st_ino || named.st_dev != open.st_dev;
#else
    // Windows does not let an open file be deleted or moved.
    return false;
#endif
}

QString CaptureFile::failureReason() const
{
    // A short write on a full disk leaves the file without a reason of its own ("Unknown
    // error"): the file system tells.
    const QString system = file_.errorString();
    QStorageInfo storage(QFileInfo(file_.fileName()).absolutePath());
    storage.refresh();
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < kLowSpaceBytes)
        return QStringLiteral("磁盘空间已满（%1 剩余 %2 字节）").arg(storage.rootPath()).arg(storage.bytesAvailable());
    return fileErrorText(file_.error(), system);
}

void CaptureFile::fail(const QString& why)
{
    if (!file_.isOpen())
        return;
    const QString reason = why.isEmpty() ? failureReason() : why;
    flushTimer_.stop();
    file_.close();
    emit activeChanged(false);
    emit failed(reason);
}

}  // namespace wn
