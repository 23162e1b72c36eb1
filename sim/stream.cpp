#include "sim/stream.h"

#include <QList>

#include <cstring>
#include <iterator>

namespace wn {

namespace {

// GBK bytes of a few words a module log would carry; kept as bytes so the feed
// does not depend on the codecs the Qt build happens to ship.
const char* const kChineseHex[] = {
    "cafdbedd",  // 数据
    "c4a3bfe9",  // 模块
    "b4aebfda",  // 串口
    "b5f7cad4",  // 调试
    "b2e2cad4",  // 测试
    "cec2b6c8",  // 温度
    "caaab6c8",  // 湿度
    "d7b4ccacd5fdb3a3",  // 状态正常
    "d0c5bac5c7bfb6c8",  // 信号强度
    "bdd3cad5cdeab3c9",  // 接收完成
};
const char* const kAscii[] = {"T=23.5", "RSSI=-61", "CH=6", "seq=ok", "0x3F7A", "len=128", "V=3.30", "ADC=512"};

constexpr int kPrefix = 11;  // " #1234567: ": every line starts with a blank
constexpr int kBody = kSimStreamLineLength - 2;
constexpr int kTemplates = 64;

// Line bodies (kBody bytes, prefix slot included) cycled through the stream.
const QList<QByteArray>& templates()
{
    static const QList<QByteArray> lines = [] {
        QList<QByteArray> out;
        int c = 0, a = 0;
        for (int t = 0; t < kTemplates; ++t) {
            QByteArray line(kPrefix, ' ');
            c = (c + 3 + t) % int(std::size(kChineseHex));
            a = (a + 5) % int(std::size(kAscii));
            bool chinese = (t % 2) == 0;
            while (true) {
                const QByteArray token = chinese ? QByteArray::fromHex(kChineseHex[c]) : QByteArray(kAscii[a]);
                if (line.size() + token.size() + 2 > kBody - 1)
                    break;
                line += token;
                // Blanks between the words, sometimes two, as a module pads its columns.
                line += chinese ? (t % 3 == 0 ? "  " : " ") : "; ";
                if (chinese)
                    c = (c + 1) % int(std::size(kChineseHex));
                else
                    a = (a + 1) % int(std::size(kAscii));
                chinese = !chinese;
            }
            // Blanks at the end of every line, before its line break.
            while (line.size() < kBody)
                line += ' ';
            out.append(line);
        }
        return out;
    }();
    return lines;
}

}  // namespace

QByteArray simStreamFeed(qint64 n, bool lineBreaks)
{
    if (n <= 0)
        return {};
    QByteArray out(n, Qt::Uninitialized);
    char* dst = out.data();
    const int unit = lineBreaks ? kSimStreamLineLength : kBody;
    const QList<QByteArray>& lines = templates();
    qint64 pos = 0;
    qint64 lineNo = 0;
    while (n - pos >= unit) {
        const QByteArray& body = lines[int(lineNo % kTemplates)];
        std::memcpy(dst + pos, body.constData(), kBody);
        // " #nnnnnnn: " numbers the lines so a reader can spot loss or reordering.
        qint64 v = lineNo % 10000000;
        dst[pos] = ' ';
        dst[pos + 1] = '#';
        for (int i = 8; i >= 2; --i) {
            dst[pos + i] = char('0' + v % 10);
            v /= 10;
        }
        dst[pos + 9] = ':';
        dst[pos + 10] = ' ';
        if (lineBreaks) {
            dst[pos + kBody] = '\r';
            dst[pos + kBody + 1] = '\n';
        }
        pos += unit;
        ++lineNo;
    }
    const qint64 left = n - pos;
    if (left > 0) {
        // Blanks and dots, starting with a blank and, without line breaks, ending with one.
        for (qint64 i = 0; i < left; ++i)
            dst[pos + i] = (i % 2 == 0) ? ' ' : '.';
        if (!lineBreaks)
            dst[n - 1] = ' ';
        if (lineBreaks && left >= 2) {
            dst[n - 2] = '\r';
            dst[n - 1] = '\n';
        }
    }
    return out;
}

}  // namespace wn
