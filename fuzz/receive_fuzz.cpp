// Fuzz target for the receive handling: arbitrary bytes in arbitrary chunks go through the
// same decode, trim, count and append steps as the console, and the result is checked against
// decoding everything in one piece.
//
// Input: a sequence of records, each one length byte followed by up to that many chunk bytes.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/console.h"
#include "console/receive_filter.h"

using namespace wn;

namespace {

QString withoutBreaksAndBlanks(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            out.append(c);
    return out;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<QByteArray> chunks;
    for (size_t i = 0; i < size;) {
        const size_t n = std::min<size_t>(data[i], size - i - 1);
        chunks.emplace_back(reinterpret_cast<const char*>(data + i + 1), qsizetype(n));
        i += 1 + n;
    }

    ReceiveFilter filter;
    ByteCounter counted;
    QByteArray all;
    QString log;  // what the receive log would hold
    bool afterCR = false;
    for (const QByteArray& chunk : chunks) {
        all += chunk;
        counted.add(chunk.size());
        const QString text = filter.take(chunk);
        // Blanks never end an appended piece, and start one only where the LF of a split CR LF
        // was dropped in front of them.
        if (!text.isEmpty()) {
            check(text.back() != QLatin1Char(' '));
            check(text.front() != QLatin1Char(' ') || afterCR);
            afterCR = text.back() == QLatin1Char('\r');
        }
        log += normalizeLineEnds(text);
    }
    check(counted.value() == quint64(all.size()));
    check(counted.text() == QString::number(all.size()));

    // Every character arrives, in order, whatever the chunking.
    StreamDecoder whole;
    const QString expected = whole.decode(all);
    check(withoutBreaksAndBlanks(log) == withoutBreaksAndBlanks(expected));
    // Without blanks to trim, the log is exactly the text with its line ends made one break each.
    if (!all.contains(' '))
        check(log == normalizeLineEnds(expected));
    return 0;
}
