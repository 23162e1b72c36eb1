#include "core/receive_filter.h"

namespace wn {

QString normalizeLineEnds(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out.append(QLatin1Char('\n'));
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString ReceiveFilter::take(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return {};
    // Every character is kept, blanks included: where a read happens to end must not change
    // what the log shows.
    QString text = decoder_.decode(chunk);
    if (text.isEmpty())
        return text;
    // The CR of the previous arrival already made the line break; its LF adds nothing.
    if (pendingCR_ && text.at(0) == QLatin1Char('\n'))
        text.remove(0, 1);
    pendingCR_ = text.endsWith(QLatin1Char('\r'));
    return text;
}

void ReceiveFilter::reset()
{
    decoder_.reset();
    pendingCR_ = false;
}

}  // namespace wn
