/*
 * Cuts the module's byte stream into lines for the sink. A "+IPD" header is caught at its colon,
 * and the payload after it is skipped by count. State carries across take() calls: line_ holds a
 * half line, packetLeft_ the payload still to skip, and overflow_ marks a too-long line that is
 * dropped until its end.
 */
#include "answers/answer_lines.h"

#include <QList>
#include <algorithm>

namespace wn {

void AnswerLines::reset()
{
    line_.clear();
    overflow_ = false;
    packetLeft_ = 0;
}

bool AnswerLines::packetHeader()
{
    // "+IPD,<len>:" or "+IPD,<link>,<len>:", with line_ holding what precedes the colon.
    if (!line_.startsWith("+IPD,") || line_.size() > 24)
        return false;
    // The text after "+IPD,": "0,5" gives link 0 and length 5, and "12" gives link -1 and length
    // 12.
    const QList<QByteArray> parts = line_.mid(5).split(',');
    if (parts.size() > 2)
        return false;
    bool ok = false;
    const qint64 length = parts.back().toLongLong(&ok);
    if (!ok || length < 0 || length > kMaxPacket)
        return false;
    int link = -1;
    if (parts.size() == 2) {
        link = parts.front().toInt(&ok);
        if (!ok || link < 0 || link > 9)
            return false;
    }
    if (sink_.packet)
        sink_.packet(link, length);
    // A zero length skips nothing; clearing line_ keeps the header text out of the next line.
    packetLeft_ = length;
    line_.clear();
    return true;
}

void AnswerLines::take(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (packetLeft_ > 0) {
            // A payload may span several arrivals; what is left of it carries to the next call.
            const qint64 skip = std::min<qint64>(packetLeft_, end - p);
            p += skip;
            packetLeft_ -= skip;
            continue;
        }
        // Up to the next line end, or the colon that may end a packet header.
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != ':')
            ++stop;
        if (!overflow_) {
            if (line_.size() + (stop - p) > kMaxLine) {
                overflow_ = true;
                line_.clear();
            } else {
                line_.append(p, stop - p);
            }
        }
        p = stop;
        if (p == end)
            break;
        const char c = *p++;
        // A colon that opens no packet is ordinary text, as in "+CWLAP:(…".
        if (c == ':') {
            if (!overflow_ && !packetHeader()) {
                if (line_.size() < kMaxLine)
                    line_.append(':');
                else {
                    overflow_ = true;
                    line_.clear();
                }
            }
            continue;
        }
        // Empty lines, such as the CR LF after a payload, never reach the sink.
        if (!overflow_ && !line_.isEmpty() && sink_.line) {
            lineEndAt_ = (p - 1) - bytes.constData();
            sink_.line(line_);
            lineEndAt_ = -1;
        }
        line_.clear();
        overflow_ = false;
    }
}

bool isFinalLine(const QByteArray& line)
{
    const QByteArray l = line.trimmed();
    return l == "OK" || l == "ERROR" || l == "FAIL" || l == "SEND OK" || l == "SEND FAIL" || l.startsWith("busy ");
}

bool intInRange(QByteArrayView s, int& out, int min, int max)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}

}  // namespace wn
