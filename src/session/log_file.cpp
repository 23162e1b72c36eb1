/*
 * Converts log text to UTF-8 with every line break as CR LF and writes it in one piece through
 * QSaveFile.
 */
#include "session/log_file.h"

#include "platform/error_texts.h"

#include <QSaveFile>

namespace wn {

QByteArray logFileBytes(const QString& text)
{
    QString out;
    // Leaves room for roughly one added CR per sixteen characters.
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // A CR followed by LF is one break: the LF is skipped, so "a\r\nb" gives one CR LF,
            // not two.
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QStringLiteral("\r\n");
        } else if (c == QLatin1Char('\n') || c == QChar(QChar::LineSeparator)
                   || c == QChar(QChar::ParagraphSeparator)) {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

bool saveLogFile(const QString& path, const QString& text, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = fileErrorText(file.error(), file.errorString());
        return false;
    }
    const QByteArray bytes = logFileBytes(text);
    // A short write or failed commit discards the temporary file, leaving any existing file at the
    // path untouched.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = fileErrorText(file.error(), file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace wn
