#include "session/capture.h"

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
            *error = file_.errorString();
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
        emit failed(file_.errorString());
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
    if (file_.isOpen() && !file_.flush())
        fail();
}

void CaptureFile::fail()
{
    if (!file_.isOpen())
        return;
    const QString reason = file_.errorString();
    flushTimer_.stop();
    file_.close();
    emit activeChanged(false);
    emit failed(reason);
}

}  // namespace wn
