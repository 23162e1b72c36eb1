#include "core/receive_filter.h"

namespace wn {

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
