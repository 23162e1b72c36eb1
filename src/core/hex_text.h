#pragma once
// Hex text as typed into a send box: pairs of hex digits, upper or lower case ("41 54 0D 0A" or
// "41540d0a"); blanks and line breaks anywhere are ignored.
#include <QByteArray>
#include <QString>

namespace wn {

struct HexParse {
    QByteArray bytes;
    // Empty when the text is good; otherwise what is wrong and where (a 1-based character
    // position, line and column), for a box.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

HexParse parseHexText(const QString& text);

// Bytes as hex pairs separated by blanks: "41 54 0D 0A".
QString hexPairs(const QByteArray& bytes);

}  // namespace wn
