#pragma once
// Text to and from the module travels in code page 936 (GBK), whatever the system's own code
// page: an English Windows (1252) still sends and shows GBK. Qt for Windows has no GBK codec
// without ICU, so there the conversion goes through Windows' own code page 936.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace wn {

// The one encoding name every converter of the program uses.
const char* codePageName();

QByteArray encodeText(const QString& text);
QString decodeText(const QByteArray& bytes);
// The characters of `text` that code page 936 cannot carry (each once, in order of first
// appearance): sent, they would arrive as "?" or as another character.
QStringList unencodableChars(const QString& text);
// Bytes the text occupies on the wire.
qint64 byteLength(const QString& text);
// The text's bytes, and whether they carry it whole (they decode to the same text): one
// encoding serves both the check and the write.
bool encodeWhole(const QString& text, QByteArray* bytes);

// Decoder that keeps a partial double-byte character between calls, so a character split
// between two arrivals of data is shown whole.
class StreamDecoder {
public:
    StreamDecoder();
    QString decode(const QByteArray& chunk);
    void reset();

private:
#ifdef Q_OS_WIN
    QByteArray pending_;  // a lead byte still waiting for its second half
#else
    QStringDecoder decoder_;
#endif
};

}  // namespace wn
