#include "platform/code_page.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace wn {

const char* codePageName()
{
    return "GBK";
}

#ifdef Q_OS_WIN

namespace {
constexpr UINT kGbk = 936;

bool isLeadByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}
}  // namespace

QByteArray encodeText(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int n = WideCharToMultiByte(kGbk, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    QByteArray out(n, Qt::Uninitialized);
    WideCharToMultiByte(kGbk, 0, wide, int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Bytes that are GBK throughout, or an empty string when some are not.
QString decodeStrict(const char* bytes, int size)
{
    const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (n <= 0)
        return {};
    QString out(n, Qt::Uninitialized);
    MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, size, reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

QString decodeText(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QString whole = decodeStrict(bytes.constData(), int(bytes.size()));
    if (!whole.isEmpty())
        return whole;
    // Some bytes are not GBK. Windows would show each as "?", which the module may have sent
    // itself; they become U+FFFD, one per byte that starts no character, as elsewhere.
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += QChar(b);
            ++i;
            continue;
        }
        const int len = isLeadByte(bytes[i]) && i + 1 < bytes.size() ? 2 : 1;
        const QString one = decodeStrict(bytes.constData() + i, len);
        if (one.isEmpty()) {
            out += QChar(QChar::ReplacementCharacter);
            ++i;
        } else {
            out += one;
            i += len;
        }
    }
    return out;
}

StreamDecoder::StreamDecoder() = default;

void StreamDecoder::reset()
{
    pending_.clear();
}

QString StreamDecoder::decode(const QByteArray& chunk)
{
    QByteArray bytes = pending_ + chunk;
    pending_.clear();
    // Walk the pairs from the start: a lead byte at the very end waits for the next chunk.
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (!isLeadByte(bytes[i])) {
            ++i;
        } else if (i + 1 < bytes.size()) {
            i += 2;
        } else {
            pending_ = bytes.right(1);
            bytes.chop(1);
            break;
        }
    }
    return decodeText(bytes);
}

#else

QByteArray encodeText(const QString& text)
{
    QStringEncoder enc(codePageName());
    if (!enc.isValid())
        enc = QStringEncoder(QStringConverter::System);
    return enc.encode(text);
}

QString decodeText(const QByteArray& bytes)
{
    QStringDecoder dec(codePageName());
    if (!dec.isValid())
        dec = QStringDecoder(QStringConverter::System);
    return dec.decode(bytes);
}

StreamDecoder::StreamDecoder()
{
    reset();
}

void StreamDecoder::reset()
{
    decoder_ = QStringDecoder(codePageName());
    if (!decoder_.isValid())
        decoder_ = QStringDecoder(QStringConverter::System);
}

QString StreamDecoder::decode(const QByteArray& chunk)
{
    return decoder_.decode(chunk);
}

#endif

qint64 byteLength(const QString& text)
{
    return encodeText(text).size();
}

bool encodeWhole(const QString& text, QByteArray* bytes)
{
    *bytes = encodeText(text);
    return decodeText(*bytes) == text;
}

QStringList unencodableChars(const QString& text)
{
    // A text that comes back unchanged from the wire's bytes went through whole; only when it
    // does not is each character tried alone (a replacement or a best-fit mapping both fail
    // the round trip).
    if (decodeText(encodeText(text)) == text)
        return {};
    QStringList out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString ch = text.mid(i, n);
        i += n;
        if (ch.front().isSurrogate() && n == 1) {
            if (!out.contains(ch))
                out << ch;
            continue;
        }
        if (!out.contains(ch) && decodeText(encodeText(ch)) != ch)
            out << ch;
    }
    return out;
}

}  // namespace wn
