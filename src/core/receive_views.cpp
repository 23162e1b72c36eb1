/*
 * Turns arrivals into display text and carries state across calls. LineStamper stamps each line
 * start of decoded text, remembering whether the next character opens a line, whether the last
 * text ended in a CR, and a time set by bytesRead. HexLines writes hex pairs and keeps the open
 * line's bytes, so a full line, or finish, can append them as text.
 */
#include "core/receive_views.h"

#include "platform/code_page.h"

namespace wn {

QString LineStamper::stampText(const QTime& t)
{
    return QLatin1Char('[') + t.toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("] ");
}

QString LineStamper::take(const QString& text, const QTime& at)
{
    if (text.isEmpty())
        return {};
    QString out;
    out.reserve(text.size() + 32);
    const QString stamp = stampText(at);
    // A time left by bytesRead stamps only the first line start in this text and is then cleared;
    // later line starts get `at`.
    QString first = lineTime_.isValid() ? stampText(lineTime_) : stamp;
    lineTime_ = QTime();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Example: "ab\r" and then "\ncd": the first call ends in a CR and sets pendingCR_, so here
    // the LF is copied without a stamp and only "c" gets a new one.
    if (pendingCR_ && text.at(0) == QLatin1Char('\n')) {
        out += QLatin1Char('\n');
        i = 1;
    }
    pendingCR_ = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (atLineStart_) {
            out += first.isEmpty() ? stamp : first;
            first.clear();
            atLineStart_ = false;
        }
        out += c;
        if (c == QLatin1Char('\n')) {
            atLineStart_ = true;
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
                out += QLatin1Char('\n');
                ++i;
            } else if (i + 1 == n) {
                pendingCR_ = true;
            }
            atLineStart_ = true;
        }
    }
    return out;
}

void LineStamper::reset()
{
    atLineStart_ = true;
    pendingCR_ = false;
    lineTime_ = QTime();
}

QString HexLines::besideText() const
{
    QString s;
    s.reserve(line_.size());
    for (qsizetype i = 0; i < line_.size(); ++i) {
        const auto u = static_cast<unsigned char>(line_[i]);
        // A Chinese character whose two bytes are both on this line shows as itself.
        if (u >= 0x81 && u <= 0xfe && i + 1 < line_.size()) {
            const auto t = static_cast<unsigned char>(line_[i + 1]);
            if (t >= 0x40 && t <= 0xfe && t != 0x7f) {
                const QString ch = decodeText(line_.mid(i, 2));
                // The pair is used only when it decodes to exactly one printable character;
                // otherwise the bytes are shown one at a time.
                if (ch.size() == 1 && ch.front() != QChar::ReplacementCharacter && ch.front().isPrint()) {
                    s += ch;
                    ++i;
                    continue;
                }
            }
        }
        s += (u >= 0x20 && u < 0x7f) ? QLatin1Char(line_[i]) : QLatin1Char('.');
    }
    return s;
}

QString HexLines::take(const QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3 + (bytes.size() / perLine_ + 1) * (perLine_ + 2));
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        out += QLatin1Char(digits[u >> 4]);
        out += QLatin1Char(digits[u & 15]);
        out += QLatin1Char(' ');
        line_ += b;
        // If setPerLine narrows the line while it is open, column_ may already be past perLine_,
        // so the line closes at the next byte.
        if (++column_ >= perLine_) {
            out += QLatin1Char(' ') + besideText() + QLatin1Char('\n');
            column_ = 0;
            line_.clear();
        }
    }
    return out;
}

QString HexLines::finish()
{
    if (column_ == 0)
        return {};
    // Three spaces stand in for each missing byte so the text beside lines up with full lines; for
    // example, 16 per line with 10 bytes open gives 18 spaces.
    QString out(QString(3 * std::max(0, perLine_ - column_), QLatin1Char(' ')));
    out += QLatin1Char(' ') + besideText() + QLatin1Char('\n');
    column_ = 0;
    line_.clear();
    return out;
}

}  // namespace wn
