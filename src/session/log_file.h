#pragma once
// Saving a log to a file the user picked: the text as the log reads, UTF-8, CR LF line ends.
#include <QString>

namespace wn {

// The file form of a log's text: every line break (LF, CR LF or a lone CR) becomes CR LF.
QByteArray logFileBytes(const QString& text);

// Writes the file in one piece: an existing file is replaced only once the new one is
// complete, so a failed write (disk full, no permission) leaves it as it was. False with the
// reason in `error` on failure.
bool saveLogFile(const QString& path, const QString& text, QString* error);

}  // namespace wn
