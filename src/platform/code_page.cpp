#include "platform/code_page.h"

namespace wn {

const char* codePageName()
{
#ifdef Q_OS_WIN
    return "System";
#else
    return "GBK";
#endif
}

static QStringConverter::Encoding fallback() { return QStringConverter::System; }

QByteArray encodeText(const QString& text)
{
    QStringEncoder enc(codePageName());
    if (!enc.isValid())
        enc = QStringEncoder(fallback());
    return enc.encode(text);
}

QString decodeText(const QByteArray& bytes)
{
    QStringDecoder dec(codePageName());
    if (!dec.isValid())
        dec = QStringDecoder(fallback());
    return dec.decode(bytes);
}

qint64 byteLength(const QString& text) { return encodeText(text).size(); }

StreamDecoder::StreamDecoder() { reset(); }

void StreamDecoder::reset()
{
    decoder_ = QStringDecoder(codePageName());
    if (!decoder_.isValid())
        decoder_ = QStringDecoder(fallback());
}

QString StreamDecoder::decode(const QByteArray& chunk) { return decoder_.decode(chunk); }

}  // namespace wn
