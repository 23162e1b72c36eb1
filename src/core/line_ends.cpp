#include "core/line_ends.h"

namespace wn {

QString normalizeLineEnds(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    // Every arrival of a lined stream passes here: one pass over raw characters, no append per
    // character.
    QString out(text.size(), Qt::Uninitialized);
    QChar* d = out.data();
    const QChar* s = text.constData();
    const QChar* const end = s + text.size();
    while (s < end) {
        const QChar c = *s++;
        if (c == QLatin1Char('\r')) {
            *d++ = QLatin1Char('\n');
            if (s < end && *s == QLatin1Char('\n'))
                ++s;
        } else {
            *d++ = c;
        }
    }
    out.truncate(d - out.constData());
    return out;
}

QString wireLineEnds(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue;  // the LF that follows makes the one line break
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator)
            out += QLatin1String("\r\n");
        else
            out += c;
    }
    return out;
}

}  // namespace wn
