#include "core/receive_pipeline.h"

#include <algorithm>
#include <utility>

namespace wn {

ReceivePipeline::ReceivePipeline(ILog& log, QObject* parent) : QObject(parent), log_(log)
{}

void ReceivePipeline::put(const QString& text)
{
    if (text.isEmpty())
        return;
    if (!leader_.isEmpty()) {
        // After the time stamp the stamper put at the start of the line, when there is one.
        const qsizetype stamp = stamps_ && !hex_ ? LineStamper::stampText(QTime(0, 0)).size() : 0;
        QString led = text;
        led.insert(std::min(stamp, led.size()), leader_);
        leader_.clear();
        log_.append(led);
    } else {
        log_.append(text);
    }
    atLineStart_ = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
}

void ReceivePipeline::take(const QByteArray& bytes, const QTime& at)
{
    if (bytes.isEmpty())
        return;
    emit bytesReceived(bytes);
    if (notes_.isEmpty()) {
        show(bytes, at);
        return;
    }
    const auto notes = std::exchange(notes_, {});
    qsizetype from = 0;
    for (const auto& [offset, note] : notes) {
        const qsizetype to = std::clamp(offset, from, bytes.size());
        show(bytes.mid(from, to - from), at);
        if (!hex_ && !note.isEmpty())
            put(stamps_ ? stamper_.take(note, at) : note);
        from = to;
    }
    show(bytes.mid(from), at);
}

void ReceivePipeline::show(const QByteArray& bytes, const QTime& at)
{
    if (bytes.isEmpty())
        return;
    if (hex_) {
        put(hexLines_.take(bytes));
    } else if (!stamps_) {
        put(filter_.take(bytes));
    } else {
        stamper_.bytesRead(at);
        const QString text = filter_.take(bytes);
        if (!text.isEmpty())
            put(stamper_.take(text, at));
    }
}

void ReceivePipeline::reset()
{
    filter_.reset();
}

void ReceivePipeline::appendNote(const QString& note)
{
    QString line = atLineStart_ ? QString() : QStringLiteral("\n");
    if (stamps_)
        line += LineStamper::stampText(QTime::currentTime());
    log_.append(line + note + QStringLiteral("\n"));
    atLineStart_ = true;
    stamper_.reset();
}

void ReceivePipeline::endLine()
{
    leader_.clear();
    if (hex_) {
        put(hexLines_.finish());
    } else if (!atLineStart_) {
        log_.append(QStringLiteral("\n"));
    }
    atLineStart_ = true;
    stamper_.reset();
}

void ReceivePipeline::setTimeStamps(bool on)
{
    if (on == stamps_)
        return;
    stamps_ = on;
    // A new line starts stamped: whatever came before ended the old line's stamp.
    stamper_.reset();
}

void ReceivePipeline::setHexView(bool on)
{
    if (on == hex_)
        return;
    hex_ = on;
    if (!on) {
        // End the open hex line, and decode afresh: no half character from before the hex
        // view may pair with what follows.
        const QString rest = hexLines_.finish();
        if (!rest.isEmpty()) {
            log_.append(rest);
            atLineStart_ = true;
        }
        filter_.reset();
        stamper_.reset();
    } else if (!atLineStart_) {
        // Hex lines start on a line of their own.
        log_.append(QStringLiteral("\n"));
        atLineStart_ = true;
    }
}

}  // namespace wn
