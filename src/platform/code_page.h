#pragma once
// Text to and from the module travels in code page 936 (GBK). Windows builds use the
// system's ANSI code page instead, which is 936 on the systems the console is made for.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace wn {

// The one encoding name every converter of the program uses.
const char* codePageName();

QByteArray encodeText(const QString& text);
QString decodeText(const QByteArray& bytes);
// Bytes the text occupies on the wire.
qint64 byteLength(const QString& text);

// Decoder that keeps a partial double-byte character between calls, so a character split
// between two arrivals of data is shown whole.
class StreamDecoder {
public:
    StreamDecoder();
    QString decode(const QByteArray& chunk);
    void reset();

private:
    QStringDecoder decoder_;
};

}  // namespace wn
