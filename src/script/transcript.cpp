#include "script/transcript.h"

namespace wn {

void Transcript::sent(const QString& text)
{
    add(text, true);
}

void Transcript::received(const QString& text)
{
    add(text, false);
}

void Transcript::add(const QString& text, bool sent)
{
    if (text.isEmpty())
        return;
    // A change of direction starts a line of its own, whatever the last piece ended with.
    if (!atLineStart_ && sent != lastSent_) {
        text_ += QLatin1Char('\n');
        atLineStart_ = true;
    }
    lastSent_ = sent;
    const QString mark = sent ? QStringLiteral("→ ") : QStringLiteral("← ");
    for (QChar c : text) {
        if (c == QLatin1Char('\r'))
            continue;
        if (atLineStart_) {
            text_ += mark;
            atLineStart_ = false;
        }
        text_ += c;
        if (c == QLatin1Char('\n'))
            atLineStart_ = true;
    }
    bound();
}

void Transcript::bound()
{
    if (text_.size() <= kMaxChars)
        return;
    // Halved at a line start, so the cost of dropping stays small per character kept.
    qsizetype cut = text_.size() - kMaxChars / 2;
    const qsizetype nl = text_.indexOf(QLatin1Char('\n'), cut);
    cut = nl >= 0 ? nl + 1 : cut;
    text_.remove(0, cut);
    dropped_ = true;
}

QString Transcript::text() const
{
    if (!dropped_)
        return text_;
    return QStringLiteral("（更早的记录已略去）\n") + text_;
}

}  // namespace wn
