// Checks the Windows side of the GBK conversion (Windows' code page 936, whatever the system's
// own code page): run under Wine by tools/windows/smoke_test.sh. Prints what differs; exit 0
// when all is well.
#include <cstdio>

#include "platform/code_page.h"

namespace {
int failures = 0;

void expect(bool ok, const char* what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++failures;
}
}  // namespace

int main()
{
    const QString text = QStringLiteral("中文AT测试");
    const QByteArray gbk = QByteArray::fromHex("d6d0cec44154b2e2cad4");
    expect(wn::encodeText(text) == gbk, "Chinese text encodes to GBK");
    expect(wn::decodeText(gbk) == text, "GBK decodes to the same text");
    expect(wn::byteLength(text) == 10, "a Chinese character takes two bytes");
    expect(wn::encodeText(QString()).isEmpty() && wn::decodeText(QByteArray()).isEmpty(), "empty stays empty");

    // A character split between two arrivals of data comes out whole, once.
    wn::StreamDecoder decoder;
    QString joined;
    for (qsizetype cut = 0; cut <= gbk.size(); ++cut) {
        decoder.reset();
        joined = decoder.decode(gbk.left(cut));
        joined += decoder.decode(gbk.mid(cut));
        if (joined != text)
            break;
    }
    expect(joined == text, "a double-byte character split between chunks is shown whole");
    decoder.reset();
    QString byByte;
    for (char c : gbk)
        byByte += decoder.decode(QByteArray(1, c));
    expect(byByte == text, "byte-by-byte arrival decodes the same");
    return failures == 0 ? 0 : 1;
}
