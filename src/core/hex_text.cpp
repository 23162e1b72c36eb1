/*
 * Converts hex text to bytes and bytes back to hex text. parseHexText skips whitespace and pairs
 * the digits high nibble first. It stops at the first character that is not a hex digit, or at a
 * last digit left without a pair. In both cases the bytes come back empty and the error names the
 * position through where().
 */
#include "core/hex_text.h"

namespace wn {

namespace {

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// "第 7 个字符（第 2 行第 3 列）": where a character is, as the user counts.
QString where(const QString& text, qsizetype index)
{
    qsizetype line = 1, column = 1;
    for (qsizetype i = 0; i < index; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator
            || (c == QLatin1Char('\r') && !(i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')))) {
            ++line;
            column = 1;
        } else if (c != QLatin1Char('\r')) {
            ++column;
        }
    }
    return QStringLiteral("第 %1 个字符（第 %2 行第 %3 列）").arg(index + 1).arg(line).arg(column);
}

}  // namespace

HexParse parseHexText(const QString& text)
{
    HexParse out;
    out.bytes.reserve(text.size() / 2);
    int high = -1;
    qsizetype highAt = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace())
            continue;
        const int v = digitValue(c);
        if (v < 0) {
            // A character outside the Basic Multilingual Plane is shown with both of its
            // surrogates, so the box prints it whole.
            const QString shown = c.isHighSurrogate() && i + 1 < text.size() ? text.mid(i, 2) : QString(c);
            out.error = QStringLiteral("%1“%2”不是十六进制数字（0-9、A-F）。").arg(where(text, i), shown);
            out.bytes.clear();
            return out;
        }
        if (high < 0) {
            high = v;
            highAt = i;
        } else {
            // For example, "4" then "1" gives (4 << 4) | 1 = 0x41.
            out.bytes.append(char((high << 4) | v));
            high = -1;
        }
    }
    // An unpaired digit is reported at its own position (highAt), not at the end of the text.
    if (high >= 0) {
        out.error = QStringLiteral("十六进制数字的个数是奇数：%1“%2”缺少与它成对的另一位。")
                        .arg(where(text, highAt), text.at(highAt));
        out.bytes.clear();
    }
    return out;
}

QString hexPairs(const QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The cast keeps bytes above 0x7F from indexing with a negative value, so 0xD0 gives "D0".
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (i)
            out += QLatin1Char(' ');
        out += QLatin1Char(digits[u >> 4]);
        out += QLatin1Char(digits[u & 15]);
    }
    return out;
}

}  // namespace wn
